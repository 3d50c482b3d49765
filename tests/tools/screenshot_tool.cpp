// Seeds a temporary data directory with twelve dates, opens the application window and saves
// screenshots of the three tabs and of the add dialog, in the light and the dark theme.
// Usage: screenshot_tool OUTPUT_DIR
#include "core/console.h"
#include "core/formatting.h"
#include "core/json.h"
#include "core/records.h"
#include "screenshot_support.h"
#include "services/preferences.h"
#include "services/windows_file_storage.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

Q_IMPORT_QML_PLUGIN(TallovanPlugin)

namespace {

void seed(const QString &dataDir)
{
    const QStringList names{"Tea", "Bread", "Bus fare", "Groceries", "Lunch", "Milk", "Fuel", "Books"};
    const QDate today = QDate::currentDate();
    const int offsets[] = {0, 1, 2, 3, 5, 6, 9, 14, 20, 33, 41, 60};
    QDir().mkpath(dataDir + "/entries");
    int n = 0;
    for (int offset : offsets) {
        const QString key = Formatting::date(today.addDays(-offset), Formatting::DateKey);
        std::vector<Records::DailyItem> items;
        for (int i = 0; i < 1 + (n % 4); ++i)
            items.push_back({names[(n + i) % names.size()], 40 + 35 * ((n * 3 + i) % 9),
                             QStringLiteral("%1:%2 %3")
                                 .arg(1 + (n + i) % 12, 2, 10, QLatin1Char('0'))
                                 .arg((i * 17) % 60, 2, 10, QLatin1Char('0'))
                                 .arg(i % 2 ? "PM" : "AM")});
        QFile f(dataDir + "/entries/" + key + ".json");
        f.open(QIODevice::WriteOnly);
        f.write(documentText(Records::dailyEntryDocument(key, items)));
        ++n;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QUICK_CONTROLS_MATERIAL_VARIANT", "Dense");
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    // An optional window width (the documentation's shots are 1000 px wide).
    const int width = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000;
    Screenshots::setUpLook();

    for (const bool dark : {false, true}) {
        QTemporaryDir data, config;
        seed(data.path());
        Screenshots::useLocations(data, config, dark);

        QQmlApplicationEngine engine;
        auto *window = Screenshots::openApp(engine, QSize(width, 720));
        if (!window)
            return 1;
        Screenshots::wait(2500);
        QObject *tabBar = window->findChild<QObject *>("tabBar");
        QObject *page = window->findChild<QObject *>("tallovanPage");
        const char *tabs[] = {"all", "weekly", "monthly"};
        const QString theme = dark ? "dark" : "light";
        for (int i = 0; i < 3; ++i) {
            tabBar->setProperty("currentIndex", i);
            Screenshots::wait(900);
            window->grabWindow().save(out + QStringLiteral("/%1-%2.png").arg(tabs[i], theme));
        }
        tabBar->setProperty("currentIndex", 0);
        Screenshots::wait(600);
        QMetaObject::invokeMethod(page, "openAddDialog");
        Screenshots::wait(600);
        window->grabWindow().save(out + QStringLiteral("/add-dialog-%1.png").arg(theme));
        QMetaObject::invokeMethod(window->findChild<QObject *>("addEntryDialog"), "close");
        Screenshots::wait(600);

        const QString today = Formatting::date(QDate::currentDate(), Formatting::DateKey);
        QMetaObject::invokeMethod(window->findChild<QObject *>("deleteDialog"), "ask", Q_ARG(QVariant, today));
        Screenshots::wait(600);
        window->grabWindow().save(out + QStringLiteral("/clear-data-%1.png").arg(theme));
        QMetaObject::invokeMethod(window->findChild<QObject *>("deleteDialog"), "close");
        Screenshots::wait(600);

        QMetaObject::invokeMethod(page, "openEditPage", Q_ARG(QVariant, today));
        Screenshots::wait(900);
        window->grabWindow().save(out + QStringLiteral("/edit-page-%1.png").arg(theme));
    }
    return 0;
}
