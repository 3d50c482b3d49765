// Screenshots of the account screens with the in-memory cloud: the login screen in both modes and
// the profile of a signed-in user with a picture and its Delete Account confirmation, in the light
// and the dark theme.
// Usage: account_screenshot_tool OUTPUT_DIR
#include "controllers/auth_controller.h"
#include "fakes/fixed_clock.h"
#include "fakes/in_memory_cloud.h"
#include "screenshot_support.h"

#include <QApplication>
#include <QCursor>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QTemporaryDir>

Q_IMPORT_QML_PLUGIN(TallovanPlugin)

int main(int argc, char *argv[])
{
    qputenv("QT_QUICK_CONTROLS_MATERIAL_VARIANT", "Dense");
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    Screenshots::setUpLook();

    // The account was made on 5 March 2025.
    FixedClock clock(QDateTime(QDate(2025, 3, 5), QTime(10, 0)));
    Clock::setInstance(&clock);
    InMemoryCloud cloud;
    Cloud::setInstance(&cloud);
    AuthController::setInstance(new AuthController(&cloud, {}, &app));
    QTemporaryDir pictures;
    CloudUser ann
        = cloud.addAccount(QStringLiteral("ann.lee@example.com"), QStringLiteral("secret1"), QStringLiteral("Ann Lee"));
    ann.photoUrl = Screenshots::writePicture(pictures.path(), QStringLiteral("AL"));
    Clock::setInstance(nullptr);

    for (const bool dark : {false, true}) {
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        for (const bool signedIn : {false, true}) {
            QTemporaryDir data, config;
            Screenshots::useLocations(data, config, dark);
            if (signedIn)
                cloud.signInAs(ann);
            else
                cloud.signOutNow();

            QQmlApplicationEngine engine;
            auto *window = Screenshots::openApp(engine, QSize(1000, 760), {{"openScreen", "account"}});
            if (!window)
                return 1;
            Screenshots::wait(2500);
            auto shoot = [&](const QString &name) {
                // The pointer off the controls: no hover shades, no tooltip.
                QCursor::setPos(window->mapToGlobal(QPoint(window->width() - 2, window->height() - 2)));
                Screenshots::wait(1000);
                window->grabWindow().save(out + "/" + name + suffix + ".png");
            };
            if (signedIn) {
                shoot(QStringLiteral("account-profile"));
                auto *profile = window->findChild<QObject *>("userProfilePage");
                QMetaObject::invokeMethod(profile->property("deleteDialog").value<QObject *>(), "open");
                shoot(QStringLiteral("account-delete"));
                continue;
            }
            shoot(QStringLiteral("account-login"));
            auto *login = window->findChild<QObject *>("loginPage");
            auto *state = login->property("screen").value<QObject *>();
            QMetaObject::invokeMethod(state, "_toggleMode");
            QMetaObject::invokeMethod(login, "submit");
            shoot(QStringLiteral("account-register"));
        }
    }
    return 0;
}
