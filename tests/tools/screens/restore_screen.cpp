// The restore screen, opened from the main screen: backups made as the data grew over a few days,
// and one broken file.
#include "../screenshot_support.h"
#include "core/formatting.h"
#include "core/records.h"
#include "services/backup_service.h"
#include "services/preferences.h"
#include "services/windows_file_storage.h"

#include <QFile>

namespace {

// Saves one item for each of the `days` dates that end with `last`, counting back. The price
// follows the distance from `last`, so a later call with a newer `last` saves the same date with
// another price: three days ago gets 100, then 102, then 103 in the calls below.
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
    // The storage calls take no folder: they use the base directory set by the Session
    // constructor, so a session must exist before this runs.
    WindowsFileStorage::initializeNow();
    WindowsFileStorage::saveNow(QStringLiteral("main"),
                                Records::cashbookDocument(Json::parse(R"([{"amount": 500, "type": "credit"}])")),
                                Records::CashbookType);
    const auto when = *Records::LocalDateTime::fromIsoText(QStringLiteral("2026-11-02T10:00:00.000"));
    WindowsFileStorage::saveNow(QStringLiteral("Groceries"),
                                Records::sheetDocument(QStringLiteral("Groceries"),
                                                       {{QStringLiteral("Rice"), 640, when, QStringLiteral("tick")}}),
                                Records::SheetType);
    // The three calls share their oldest date, 414 days ago, because each count grows by as many
    // days as `last` moves forward: 3 + 411, 1 + 413 and 0 + 414. The backups therefore hold 412,
    // 414 and 415 dates.
    addDates(today.addDays(-3), 412);
    BackupService::createNow(dataDir, folder, QDateTime(today.addDays(-3), QTime(8, 12, 5)));
    // Added between the first two backups, so that they differ in their sheets as well as in their
    // dates.
    WindowsFileStorage::saveNow(QStringLiteral("Trip"), Records::sheetDocument(QStringLiteral("Trip"), {}),
                                Records::SheetType);
    addDates(today.addDays(-1), 414);
    BackupService::createNow(dataDir, folder, QDateTime(today.addDays(-1), QTime(9, 3, 41)));
    addDates(today, 415);
    BackupService::createNow(dataDir, folder, QDateTime(today, QTime(8, 47, 10)));
    // Opening a file for writing does not create its folder, so the backup folder must exist by
    // this point.
    QFile broken(folder + QStringLiteral("/tallovan-") + today.addDays(-5).toString("yyyyMMdd") + "-191500.zip");
    broken.open(QIODevice::WriteOnly);
    broken.write("interrupted copy");
}

} // namespace

int Screenshots::shootRestore(const Options &options)
{
    for (const bool dark : {false, true}) {
        Session session(options, dark);
        const QString folder = session.configDir() + QStringLiteral("/backups");
        // The constructor's file ends inside [General], so this line joins that group.
        session.addToConfig("backupFolder=" + folder.toUtf8() + "\n");
        // The constructor has already set this directory. The call is repeated after the
        // backupFolder line is added and before the backups and the window need it.
        Preferences::setConfigDirectory(session.configDir());
        seedBackups(session.dataDir(), folder);

        if (!session.open(QSize(1000, 720)))
            return 1;
        auto *page = session.find("tallovanPage");
        if (!page)
            return 1;
        QMetaObject::invokeMethod(page, "openRestore");
        wait(1500);
        session.shoot("restore");
    }
    return 0;
}
