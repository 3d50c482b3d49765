// Screenshots of the splash screen, the first page of the introduction and the navigation drawer
// (signed out, and signed in through the in-memory cloud), in the light and the dark theme.
// Usage: shell_screenshot_tool OUTPUT_DIR
#include "fakes/in_memory_cloud.h"
#include "screenshot_support.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>

// A statically linked QML plugin is not found at run time by itself; this reference makes the
// linker keep it and registers it with Qt at startup.
Q_IMPORT_QML_PLUGIN(TallovanPlugin)

int main(int argc, char *argv[])
{
    // The Material style reads this variable when it loads, so it has to be set before any QML is
    // opened.
    qputenv("QT_QUICK_CONTROLS_MATERIAL_VARIANT", "Dense");
    QApplication app(argc, argv);
    // QApplication has already taken the options it recognises out of argv, so this counts only
    // what is left for the tool.
    if (argc < 2)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    Screenshots::setUpLook();

    // Each theme starts from fresh directories, cloud and engine. The locals go in reverse order,
    // so the engine is destroyed before the cloud and the directories it works with.
    for (const bool dark : {false, true}) {
        const QString theme = dark ? "dark" : "light";
        QTemporaryDir data, config;
        Screenshots::useLocations(data, config, dark);
        QFile conf(config.path() + "/tallovan.conf");
        conf.open(QIODevice::Append);
        conf.write("[cloud]\napiKey=demo-key\nprojectId=demo-tallovan\n");
        conf.close();
        InMemoryCloud cloud;
        ScopedCloud scoped(cloud);

        QQmlApplicationEngine engine;
        auto *window = Screenshots::openApp(engine, QSize(1000, 720), {{"showSplash", true}});
        if (!window)
            return 1;
        Screenshots::wait(1800); // the logo's animation has ended
        window->grabWindow().save(out + QStringLiteral("/splash-%1.png").arg(theme));
        // With the 1800 ms above, this shot comes about four seconds after opening.
        Screenshots::wait(2200);
        window->grabWindow().save(out + QStringLiteral("/onboarding-%1.png").arg(theme));
        QMetaObject::invokeMethod(
            window->findChild<QObject *>("onboardingPage")->property("onboardingState").value<QObject *>(),
            "completeOnboarding");
        Screenshots::wait(1500);

        auto *drawer = window->findChild<QObject *>("drawer");
        QMetaObject::invokeMethod(drawer, "open");
        Screenshots::wait(900);
        window->grabWindow().save(out + QStringLiteral("/drawer-%1.png").arg(theme));
        CloudUser user;
        user.uid = "u1";
        user.email = "ayesha.khan@example.com";
        user.displayName = QStringLiteral("Ayesha Khan");
        user.photoUrl = Screenshots::writePicture(data.path(), QStringLiteral("AK"));
        // The drawer stays open while the account changes, so the next shot shows it updating in
        // place.
        cloud.signInAs(user);
        Screenshots::wait(600);
        window->grabWindow().save(out + QStringLiteral("/drawer-signed-in-%1.png").arg(theme));
    }
    return 0;
}
