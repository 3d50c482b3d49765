// Seeds a temporary data directory, makes backups of it as it grows over a few days (and one broken
// file), opens the restore screen from the main screen and saves its screenshots, light and dark.

#include "core/records.h"
#include "screenshot_support.h"
#include "services/backup_service.h"

#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>

// For each theme the data grows in three stages with a backup after each, so the restore page has
// archives of different content to list. The locations are set before seeding, because saveNow is
// given no folder and relies on them. All backups are finished before the window opens. The exit
// code is 2 without an output folder and 1 when the window or its main page is missing.
Q_IMPORT_QML_PLUGIN(TallovanPlugin)

namespace {

// Saves one document per date, going backwards from last. The amount depends on the distance from
// last and runs from 100 to 139 before it repeats, so a date saved again with a later last gets
// another amount: 100 at distance 0, 102 at distance 2.
void addDates(const QDate &last, int days)
{
    for (int day = 0; day < days; ++day) {
        const QString key = Formatting::date(last.addDays(-day), Formatting::DateKey);
        WindowsFileStorage::saveNow(
            key,
            Records::dailyEntryDocument(key,
                                        {{QStringLiteral("Groceries"), 100 + day % 40, QStringLiteral("09:05 PM")}}),
            Records::EntryType);
    }
}

// Backups on three days as the book grew, and one file that is not a zip.
void seedBackups(const QString &dataDir, const QString &folder)
{
    const QDate today = QDate::currentDate();
    WindowsFileStorage::initializeNow();
    WindowsFileStorage::saveNow(QStringLiteral("main"),
                                Records::cashbookDocument(Json::parse(R"([{"amount": 500, "type": "credit"}])")),
                                Records::CashbookType);
    const auto when = *Records::LocalDateTime::fromIsoText(QStringLiteral("2026-11-02T10:00:00.000"));
    WindowsFileStorage::saveNow(QStringLiteral("Groceries"),
                                Records::sheetDocument(QStringLiteral("Groceries"),
                                                       {{QStringLiteral("Rice"), 640, when, QStringLiteral("tick")}}),
                                Records::SheetType);
    // The three calls reach back to the same first day, 414 days before today: 3 + 411, 1 + 413
    // and 0 + 414. Each stage therefore only adds newer dates.
    addDates(today.addDays(-3), 412);
    // The time is passed in, which lets backups made within one run carry different days.
    BackupService::createNow(dataDir, folder, QDateTime(today.addDays(-3), QTime(8, 12, 5)));
    // Saved after the first backup, so only the later two can hold this sheet, which has no items.
    WindowsFileStorage::saveNow(QStringLiteral("Trip"), Records::sheetDocument(QStringLiteral("Trip"), {}),
                                Records::SheetType);
    addDates(today.addDays(-1), 414);
    BackupService::createNow(dataDir, folder, QDateTime(today.addDays(-1), QTime(9, 3, 41)));
    addDates(today, 415);
    BackupService::createNow(dataDir, folder, QDateTime(today, QTime(8, 47, 10)));
    // Dated two days before the oldest real backup. It is written after the backups because
    // nothing here creates the folder itself, and QFile would not.
    QFile broken(folder + QStringLiteral("/tallovan-") + today.addDays(-5).toString("yyyyMMdd") + "-191500.zip");
    broken.open(QIODevice::WriteOnly);
    broken.write("interrupted copy");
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
        QTemporaryDir data, config;
        Screenshots::useLocations(data, config, dark);
        const QString folder = config.path() + QStringLiteral("/backups");
        QFile conf(config.path() + "/tallovan.conf");
        // Appending keeps the settings that are already in the file.
        conf.open(QIODevice::Append);
        conf.write("backupFolder=" + folder.toUtf8() + "\n");
        // Closed before the preferences are pointed at the directory again, so the new line is on
        // disk by then.
        conf.close();
        Preferences::setConfigDirectory(config.path());
        seedBackups(data.path(), folder);

        QQmlApplicationEngine engine;
        auto *window = Screenshots::openApp(engine, QSize(1000, 720));
        if (!window)
            return 1;
        Screenshots::wait(2500);
        auto *page = window->findChild<QObject *>("tallovanPage");
        if (!page)
            return 1;
        QMetaObject::invokeMethod(page, "openRestore");
        Screenshots::wait(1500);
        window->grabWindow().save(out + QStringLiteral("/restore-%1.png").arg(dark ? "dark" : "light"));
    }
    return 0;
}
