// The splash screen, the first page of the introduction and the navigation drawer (signed out, and
// signed in through the in-memory cloud).
#include "../screenshot_support.h"
#include "fakes/in_memory_cloud.h"

int Screenshots::shootShell(const Options &options)
{
    for (const bool dark : {false, true}) {
        // Made before the session, so that the window goes before the cloud it shows.
        InMemoryCloud cloud;
        ScopedCloud scoped(cloud);
        Session session(options, dark);
        session.addToConfig("[cloud]\napiKey=demo-key\nprojectId=demo-tallovan\n");

        // Shot once the logo's animation has ended.
        if (!session.open(QSize(1000, 720), {{"showSplash", true}}, 1800))
            return 1;
        session.shoot("splash");
        wait(2200);
        session.shoot("onboarding");
        QMetaObject::invokeMethod(session.find("onboardingPage")->property("onboardingState").value<QObject *>(),
                                  "completeOnboarding");
        wait(1500);

        QMetaObject::invokeMethod(session.find("drawer"), "open");
        wait(900);
        session.shoot("drawer");
        CloudUser user;
        user.uid = "u1";
        user.email = "ayesha.khan@example.com";
        user.displayName = QStringLiteral("Ayesha Khan");
        user.photoUrl = writePicture(session.dataDir(), QStringLiteral("AK"));
        cloud.signInAs(user);
        wait(600);
        session.shoot("drawer-signed-in");
    }
    return 0;
}
