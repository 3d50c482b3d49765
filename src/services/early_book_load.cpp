#include "services/early_book_load.h"

#include "core/console.h"
#include "core/console_capture.h"
#include "core/records.h"
#include "core/run_to_end.h"
#include "services/cloud/cloud_config.h"
#include "services/cloud/cloud_service.h"
#include "services/preferences.h"
#include "services/windows_file_storage.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent>

#include <sys/stat.h>

#include <exception>
#include <utility>

namespace {

// What identifies the entries folder's contents without reading them: every save replaces its
// file by a rename, and a restore swaps the whole folder, so either changes the folder's times or
// its identity.
struct FolderStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FolderStamp &o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && modified.tv_sec == o.modified.tv_sec
            && modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec
            && changed.tv_nsec == o.changed.tv_nsec;
    }
};

FolderStamp entriesStamp()
{
    const QString path = WindowsFileStorage::baseDirectory() + QLatin1Char('/')
        + WindowsFileStorage::subdirectoryFor(Records::EntryType);
    struct stat info { };
    FolderStamp stamp;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.modified = info.st_mtim;
    stamp.changed = info.st_ctim;
    return stamp;
}

struct Outcome {
    std::shared_ptr<DailyBookStore> store;
    DailyBookStore::LoadResult result;
    QStringList lines; // the load's console lines, written when the screen takes the result
    bool finished = false;
};

struct State {
    bool pending = false; // a reading was started and not taken yet
    FolderStamp stamp;
    QFuture<Outcome> reading;
};

State &state()
{
    static State s;
    return s;
}

// On the worker thread: the store's own load, every step of which completes without waiting.
Outcome readBook()
{
    Outcome out;
    const Console::ThreadCapture capture(&out.lines);
    out.store = std::make_shared<DailyBookStore>();
    try {
        out.result = runToEnd(DailyBookStore::load(out.store));
        out.finished = true;
    } catch (const std::exception &) {
        // The load reports its own failures in its result; anything else is the screen's to meet.
    }
    return out;
}

} // namespace

void EarlyBookLoad::start()
{
    State &s = state();
    if (s.pending)
        return;
    // Who is signed in is known only once the cloud has started: the load waits for that.
    if (CloudConfig::load(Preferences::filePath()).isConfigured())
        return;
    try {
        // Read here, the preferences are in memory before the worker looks at them.
        for (const QString &legacy : {QStringLiteral("dailyItems"), QStringLiteral("sheets")}) {
            const std::optional<QString> value = runToEnd(Preferences::getString(legacy));
            if (value)
                return;
        }
    } catch (const std::exception &) {
        return; // the screen's load tells of preferences it cannot read
    }
    s.pending = true;
    s.stamp = entriesStamp();
    s.reading = QtConcurrent::run(&readBook);
}

bool EarlyBookLoad::pending()
{
    return state().pending;
}

QCoro::Task<std::optional<EarlyBookLoad::Taken>> EarlyBookLoad::take()
{
    State &s = state();
    if (!s.pending)
        co_return std::nullopt;
    s.pending = false;
    QFuture<Outcome> reading = std::exchange(s.reading, {});
    Outcome out = co_await reading;
    if (!out.finished || Cloud::instance().auth().currentUser())
        co_return std::nullopt;
    if (!(entriesStamp() == s.stamp)) {
        Console::line(QStringLiteral("The expenses changed on disk while they were read at start: reading them again"));
        co_return std::nullopt;
    }
    for (const QString &line : std::as_const(out.lines))
        Console::line(line);
    co_return Taken{std::move(out.store), std::move(out.result)};
}
