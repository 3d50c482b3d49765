// The account screens with the in-memory cloud: the login screen in both modes, and the profile of
// a signed-in user with a picture and its Delete Account confirmation.
#include "../screenshot_support.h"
#include "fakes/fixed_clock.h"
#include "fakes/in_memory_cloud.h"
#include "services/auth_controller.h"

#include <QCoreApplication>
#include <QCursor>

int Screenshots::shootAccount(const Options &options)
{
    // The account was made on 5 March 2025.
    FixedClock clock(QDateTime(QDate(2025, 3, 5), QTime(10, 0)));
    Clock::setInstance(&clock);
    InMemoryCloud cloud;
    Cloud::setInstance(&cloud);
    AuthController::setInstance(new AuthController(&cloud, {}, QCoreApplication::instance()));
    QTemporaryDir pictures;
    CloudUser ann
        = cloud.addAccount(QStringLiteral("ann.lee@example.com"), QStringLiteral("secret1"), QStringLiteral("Ann Lee"));
    ann.photoUrl = writePicture(pictures.path(), QStringLiteral("AL"));
    Clock::setInstance(nullptr);

    for (const bool dark : {false, true}) {
        for (const bool signedIn : {false, true}) {
            Session session(options, dark);
            if (signedIn)
                cloud.signInAs(ann);
            else
                cloud.signOutNow();

            auto *window = session.open(QSize(1000, 760), {{"openScreen", "account"}});
            if (!window)
                return 1;
            auto shoot = [&](const QString &name) {
                // The pointer off the controls: no hover shades, no tooltip.
                QCursor::setPos(window->mapToGlobal(QPoint(window->width() - 2, window->height() - 2)));
                wait(1000);
                session.shoot(name);
            };
            if (signedIn) {
                shoot(QStringLiteral("account-profile"));
                auto *profile = session.find("userProfilePage");
                QMetaObject::invokeMethod(profile->property("deleteDialog").value<QObject *>(), "open");
                shoot(QStringLiteral("account-delete"));
                continue;
            }
            shoot(QStringLiteral("account-login"));
            auto *login = session.find("loginPage");
            auto *state = login->property("screen").value<QObject *>();
            QMetaObject::invokeMethod(state, "_toggleMode");
            QMetaObject::invokeMethod(login, "submit");
            shoot(QStringLiteral("account-register"));
        }
    }
    return 0;
}
