// Seeds a temporary data directory with a few dates of the daily book, opens the import / export
// screen from the main screen, chooses a spreadsheet's CSV file with one bad row and saves a
// screenshot of its preview (csv-*.png), then chooses the cash book and a bank statement
// (bank-import-*.png), in the light and the dark theme. Usage: csv_screenshot_tool OUTPUT_DIR [WIDTH]
// (the window 900 pixels wide unless WIDTH says otherwise, for a look at narrow and wide windows)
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

// As a spreadsheet saves it where the decimal mark is a comma: semicolons, day first, seconds.
QString csvFile(const QString &folder)
{
    const QString day = QDate::currentDate().addDays(-2).toString("dd/MM/yyyy");
    QString path = folder + "/groceries.csv";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(("Date;Item;Price;Time\r\n" + day + ";Rice, basmati;1.950,00;06:30:00 PM\r\n" + day
             + ";Milk;240,00;06:30:00 PM\r\n" + day + ";Eggs;a dozen;06:30:00 PM\r\n" + day
             + ";Bread;180,00;06:35:00 PM\r\n")
                .toUtf8());
    return path;
}

QString statementFile(const QString &folder)
{
    QString path = folder + "/statement.qif";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("!Type:Bank\r\nD03/01/2025\r\nT85,000.00\r\nPACME Traders\r\nMSalary for February\r\n^\r\n"
            "D03/03/2025\r\nT-25,000.00\r\nPLandlord\r\nMRent\r\n^\r\nD03/05/2025\r\nT-4,320.50\r\n"
            "PK-Electric\r\n^\r\nD03/14/2025\r\nT-1,250.00\r\nPCash withdrawal\r\n^\r\n");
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
    const int width = argc > 2 ? QByteArray(argv[2]).toInt() : 900;
    if (width < 300)
        return 2;
    Screenshots::setUpLook();

    for (const bool dark : {false, true}) {
        QTemporaryDir data, config, files;
        seed(data.path());
        Screenshots::useLocations(data, config, dark);

        QQmlApplicationEngine engine;
        auto *window = Screenshots::openApp(engine, QSize(width, 760));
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
        screen->setProperty("kind", 2);
        QMetaObject::invokeMethod(screen, "importFrom", Q_ARG(QUrl, QUrl::fromLocalFile(statementFile(files.path()))));
        Screenshots::wait(900);
        window->grabWindow().save(out + "/bank-import" + (dark ? "-dark" : "-light") + ".png");
    }
    return 0;
}
