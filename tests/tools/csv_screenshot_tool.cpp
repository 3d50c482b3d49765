// Seeds a temporary data directory with a few dates of the daily book, opens the import / export
// screen from the main screen, imports a CSV file with one bad row and saves a screenshot of the
// summary and the bad row, in the light and the dark theme. Usage: csv_screenshot_tool OUTPUT_DIR
#include "core/json.h"
#include "core/records.h"
#include "screenshot_support.h"
#include "services/windows_file_storage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

Q_IMPORT_QML_PLUGIN(TallovanPlugin)

namespace {

void seed(const QString &dataDir)
{
    const QDate today = QDate::currentDate();
    QDir().mkpath(dataDir + "/entries");
    for (int daysAgo : {0, 1}) {
        const QString key = today.addDays(-daysAgo).toString("yyyy-MM-dd");
        QFile f(dataDir + "/entries/" + key + ".json");
        f.open(QIODevice::WriteOnly);
        f.write(documentText(Records::dailyEntryDocument(
            key, {Records::DailyItem{"Tea", 40, "09:05 AM"}, Records::DailyItem{"Bus fare", 60, "08:10 AM"}})));
    }
}

QString csvFile(const QString &folder)
{
    const QString day = QDate::currentDate().addDays(-2).toString("yyyy-MM-dd");
    QString path = folder + "/groceries.csv";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(("date,time,item,price\r\n" + day + ",06:30 PM,\"Rice, basmati\",950\r\n" + day + ",06:30 PM,Milk,240\r\n"
             + day + ",06:30 PM,Eggs,a dozen\r\n" + day + ",06:35 PM,Bread,180\r\n")
                .toUtf8());
    return path;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QUICK_CONTROLS_MATERIAL_VARIANT", "Dense");
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    Screenshots::setUpLook();

    for (const bool dark : {false, true}) {
        QTemporaryDir data, config, files;
        seed(data.path());
        Screenshots::useLocations(data, config, dark);

        QQmlApplicationEngine engine;
        auto *window = Screenshots::openApp(engine, QSize(900, 640));
        if (!window)
            return 1;
        Screenshots::wait(2000);
        QMetaObject::invokeMethod(window->findChild<QObject *>("tallovanPage"), "openImportExport");
        Screenshots::wait(800);
        auto *page = window->findChild<QObject *>("importExportPage");
        if (!page)
            return 1;
        auto *screen = page->property("screen").value<QObject *>();
        QMetaObject::invokeMethod(screen, "importFrom", Q_ARG(QUrl, QUrl::fromLocalFile(csvFile(files.path()))));
        Screenshots::wait(900);
        window->grabWindow().save(out + "/csv" + (dark ? "-dark" : "-light") + ".png");
    }
    return 0;
}
