// The import / export screen, opened from the main screen over a few seeded dates: a spreadsheet's
// CSV file with one bad row previewed (csv-*.png), then a bank statement for the cash book
// (bank-import-*.png). The window is 900 pixels wide unless WIDTH says otherwise.
#include "../screenshot_support.h"
#include "core/json.h"
#include "core/records.h"

#include <QDir>
#include <QFile>
#include <QUrl>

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

int Screenshots::shootImportExport(const Options &options)
{
    const int width = options.width.value_or(900);
    for (const bool dark : {false, true}) {
        QTemporaryDir files;
        Session session(options, dark);
        seed(session.dataDir());
        if (!session.open(QSize(width, 760), {}, 2000))
            return 1;
        QMetaObject::invokeMethod(session.find("tallovanPage"), "openImportExport");
        wait(800);
        auto *page = session.find("importExportPage");
        if (!page)
            return 1;
        auto *screen = page->property("screen").value<QObject *>();
        QMetaObject::invokeMethod(screen, "importFrom", Q_ARG(QUrl, QUrl::fromLocalFile(csvFile(files.path()))));
        wait(900);
        session.shoot("csv");
        screen->setProperty("kind", 2);
        QMetaObject::invokeMethod(screen, "importFrom", Q_ARG(QUrl, QUrl::fromLocalFile(statementFile(files.path()))));
        wait(900);
        session.shoot("bank-import");
    }
    return 0;
}
