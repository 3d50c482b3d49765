#pragma once

#include "services/auth_controller.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QQmlEngine>

// The application's one AuthController, as the QML singleton `AuthController`. Start-up creates it
// before the first screen; a window opened without that sequence (tools) gets one on first use.
struct AuthControllerSingleton {
    Q_GADGET
    QML_FOREIGN(AuthController)
    QML_NAMED_ELEMENT(AuthController)
    QML_SINGLETON

public:
    static AuthController *create(QQmlEngine *, QJSEngine *)
    {
        if (!AuthController::instance())
            AuthController::setInstance(new AuthController(nullptr, {}, QCoreApplication::instance()));
        AuthController *controller = AuthController::instance();
        // Shared by every engine and owned by the application, never by QML.
        QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
        return controller;
    }
};
