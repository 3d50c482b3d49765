#include "services/windows_file_storage.h"

#include "services/record_texts.h"

#include "core/bounded_json.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/error_text.h"
#include "core/file_writing.h"
#include "core/formatting.h"
#include "core/storage_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRecursiveMutex>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString &baseDir()
{
    static QString dir;
    return dir;
}

// A data directory that this run created before initialize and has not announced yet.
QString &createdEarly()
{
    static QString dir;
    return dir;
}

// The file as it is on disk now; size -1 when it cannot be looked at.
FileStamp currentStamp(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return stampOf(st);
#else
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return {info.size(), info.lastModified().toMSecsSinceEpoch() * 1000000, 0};
#endif
}

// The book is read on a worker thread at start while a screen may already use the store: what
// the store remembers below is touched under this lock. Recursive, since listings call back.
QRecursiveMutex &bookkeepingLock()
{
    static QRecursiveMutex lock;
    return lock;
}

// Files whose current content this run knows, with the version it knows: read successfully, or
// written by it. Replacing any other existing file first keeps a copy of it, so a file that failed
// to load is never lost; so does replacing a known file that someone else changed meanwhile.
QHash<QString, FileStamp> &knownFiles()
{
    static QHash<QString, FileStamp> files;
    return files;
}

// Known files whose next replacement must keep a copy first, with the reason the console gives.
QHash<QString, QString> &copyFirst()
{
    static QHash<QString, QString> files;
    return files;
}

// Why this run must not write (another window holds the folder); empty when it may. Under a
// lock of its own: it is asked for while the book's reading at start holds the bookkeeping lock.
QMutex &readOnlyLock()
{
    static QMutex lock;
    return lock;
}
QString &readOnlyStateUnlocked()
{
    static QString reason;
    return reason;
}
QString readOnlyState()
{
    const QMutexLocker lock(&readOnlyLock());
    return readOnlyStateUnlocked();
}
void setReadOnlyState(const QString &reason)
{
    const QMutexLocker lock(&readOnlyLock());
    readOnlyStateUnlocked() = reason;
}

// Per subdirectory, the files its last listing skipped.
QHash<QString, QStringList> &skippedFiles()
{
    static QHash<QString, QStringList> files;
    return files;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

Json decode(QByteArrayView bytes, const QString &path)
{
    Json doc = parseBoundedJson(bytes.data(), bytes.data() + bytes.size(), native(path));
    if (!doc.is_object())
        throw StorageError(QStringLiteral("%1 does not hold a JSON object").arg(native(path)));
    return doc;
}

// Only regular files (or links to one) are records. Opening a FIFO would block the user-interface
// thread until some other process writes to it, and a device is no record either.
void requireRegularFile(const QFileInfo &info)
{
    if (info.isFile())
        return;
    if (info.isSymLink() && !info.exists())
        throw StorageError(QStringLiteral("%1 is a link whose target is missing").arg(native(info.filePath())),
                           QStringLiteral("the file is a link to nothing"));
    throw StorageError(QStringLiteral("%1 is not a regular file").arg(native(info.filePath())),
                       QStringLiteral("the file is not a regular file"));
}

// A record reached through a link must stay inside the data directory: a save would otherwise
// replace whatever file outside the link names.
void requireInside(const QFileInfo &info)
{
    if (!info.isSymLink())
        return;
    const QString base = QFileInfo(baseDir()).canonicalFilePath();
    const QString target = info.canonicalFilePath();
    if (base.isEmpty() || !target.startsWith(base + QLatin1Char('/')))
        throw StorageError(QStringLiteral("%1 leads outside the data directory").arg(native(info.filePath())),
                           QStringLiteral("the file leads outside the data folder"));
    // A link to another record would let a save of this one replace that one.
    const QString relative = target.mid(base.size() + 1);
    const QString folder = relative.section(QLatin1Char('/'), 0, 0);
    if (relative.count(QLatin1Char('/')) == 1 && relative.endsWith(QLatin1String(".json"))
        && (folder == QLatin1String("entries") || folder == QLatin1String("sheets")
            || folder == QLatin1String("cashbook")))
        throw StorageError(QStringLiteral("%1 leads to another record, %2").arg(native(info.filePath()), relative),
                           QStringLiteral("the file leads to another record"));
}

// Records live in real folders inside the data directory: through a linked record folder a save
// would write wherever the link leads.
void requireRecordFolder(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isSymLink())
        throw StorageError(QStringLiteral("%1 is a link, not a folder inside the data directory").arg(native(folder)),
                           QStringLiteral("its folder is a link, not a folder inside the data folder"));
}

StorageError tooLarge(const QString &path)
{
    return StorageError(QStringLiteral("%1 is larger than %2 MB").arg(native(path)).arg(MaxRecordBytes >> 20));
}

// Reads a record file whole into `buffer` (reused from file to file, so a book's load allocates
// once). The file is opened without blocking and checked to be a regular file after opening.
void readWhole(const QString &path, std::string &buffer, FileStamp &stamp)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw StorageError(
            QStringLiteral("cannot read %1: %2").arg(native(path), QString::fromLocal8Bit(strerror(errno))));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        throw StorageError(
            QStringLiteral("cannot read %1: %2").arg(native(path), QString::fromLocal8Bit(strerror(errno))));
    if (!S_ISREG(st.st_mode))
        throw StorageError(QStringLiteral("%1 is not a regular file").arg(native(path)));
    if (st.st_size > MaxRecordBytes)
        throw tooLarge(path);
    stamp = stampOf(st);
    buffer.resize(size_t(st.st_size) + 1); // one byte more shows a file that grew meanwhile
    size_t filled = 0;
    for (;;) {
        if (filled == buffer.size())
            buffer.resize(buffer.size() * 2);
        const ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw StorageError(
                QStringLiteral("cannot read %1: %2").arg(native(path), QString::fromLocal8Bit(strerror(errno))));
        if (n == 0)
            break;
        filled += size_t(n);
        if (filled > size_t(MaxRecordBytes)) // it grew after the check
            throw tooLarge(path);
    }
    buffer.resize(filled);
#else
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StorageError(QStringLiteral("cannot read %1: %2").arg(native(path), file.errorString()));
    if (file.size() > MaxRecordBytes)
        throw tooLarge(path);
    const QByteArray bytes = file.read(MaxRecordBytes + 1);
    if (bytes.size() > MaxRecordBytes)
        throw tooLarge(path);
    if (file.error() != QFileDevice::NoError)
        throw StorageError(QStringLiteral("cannot read %1: %2").arg(native(path), file.errorString()));
    buffer.assign(bytes.constData(), size_t(bytes.size()));
    stamp = currentStamp(path);
#endif
}

Json readDocument(const QString &path, std::string &buffer, FileStamp &stamp)
{
    readWhole(path, buffer, stamp);
    return decode(QByteArrayView(buffer.data(), qsizetype(buffer.size())), path);
}

// One name of a record folder's listing.
struct ListedFile {
    QString name;
    bool regular = false; // known to be a regular file from the listing itself
    bool checked = false; // known not to be one (a FIFO, a socket, a device)
};

// The folder's non-directory entries whose name ends in ".json", sorted by name (so the order never
// depends on the file system). System entries are listed too, so that a FIFO or a dangling link
// named like a record is reported, not silently left out.
std::vector<ListedFile> listJsonFiles(const QString &dirPath)
{
    std::vector<ListedFile> out;
#ifdef Q_OS_UNIX
    // readdir tells a regular file from the rest without a stat per file.
    DIR *dir = ::opendir(QFile::encodeName(dirPath).constData());
    if (!dir)
        return out;
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.endsWith(QLatin1String(".json")) || entry->d_type == DT_DIR)
            continue;
        ListedFile file{name, entry->d_type == DT_REG, false};
        if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
            file.checked = true;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            if (QFileInfo(dirPath + QLatin1Char('/') + name).isDir())
                continue;
        }
        out.push_back(std::move(file));
    }
    ::closedir(dir);
#else
    for (const QString &name : QDir(dirPath).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort))
        if (name.endsWith(QLatin1String(".json")))
            out.push_back({name, false, false});
#endif
    std::sort(out.begin(), out.end(), [](const ListedFile &a, const ListedFile &b) { return a.name < b.name; });
    return out;
}

void requireSafeId(const QString &id)
{
    const QString refusal = WindowsFileStorage::idRefusal(id);
    if (!refusal.isEmpty())
        throw StorageError(refusal);
}

// Copies an existing file to <file>.bak-<yyyyMMdd-HHmmss> before it is replaced; returns the copy.
QString keepBackup(const QString &path)
{
    const QString stamp = Formatting::dateTime(Clock::instance().now(), u"yyyyMMdd-HHmmss");
    QString backup = path + QStringLiteral(".bak-") + stamp;
    for (int n = 2; QFileInfo::exists(backup); ++n)
        backup = path + QStringLiteral(".bak-") + stamp + QStringLiteral("-%1").arg(n);
    if (!QFile::copy(path, backup))
        throw StorageError(QStringLiteral("cannot keep a backup of %1 before replacing it").arg(native(path)),
                           QStringLiteral("a backup of the file could not be kept"));
    return backup;
}

void requireWritable()
{
    if (const QString reason = readOnlyState(); !reason.isEmpty())
        throw StorageError(QStringLiteral("the data directory is read-only in this window: ") + reason, reason);
}

// Before `path` is replaced or removed: an existing file this run does not know is copied aside
// first, and so is one changed since this run read or wrote it (with a notice); a known file that
// has gone is noticed too. `shown` is the record as the user is shown it. Returns the notice, if
// any, as the user is told it.
QString guardExisting(const QString &path, const QString &shown, bool *seenAbsent = nullptr)
{
    const auto known = knownFiles().constFind(path);
#ifdef Q_OS_UNIX
    // Nothing there, not even a dangling link: one look, where QFileInfo takes several.
    struct stat st { };
    const bool absent = ::lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT;
#else
    const bool absent = !QFileInfo::exists(path) && !QFileInfo(path).isSymLink();
#endif
    if (seenAbsent)
        *seenAbsent = absent;
    if (absent) {
        if (known != knownFiles().cend()) {
            knownFiles().erase(known);
            Console::line(QStringLiteral("%1 was deleted outside the application").arg(native(path)));
            return QStringLiteral("%1 was deleted outside Tallovan; this window's version is saved again").arg(shown);
        }
        return {};
    }
    const QFileInfo existing(path);
    // A FIFO or device in a record's place is not ours to replace (and copying it would block).
    requireRegularFile(existing);
    requireInside(existing);
    const auto kept = [&](const QString &line) {
        QString backup = keepBackup(path);
        Console::line(line.arg(native(path), native(backup)));
        copyFirst().remove(path);
        return backup;
    };
    if (known == knownFiles().cend()) {
        kept(QStringLiteral("Kept the unread file %1 as %2 before replacing it"));
        return {};
    }
    if (*known != currentStamp(path)) {
        const QString backup = kept(QStringLiteral("Kept %1 as %2 before replacing it: it was changed outside the "
                                                   "application"));
        knownFiles().remove(path);
        return QStringLiteral("%1 was changed outside Tallovan; that version is kept as %2")
            .arg(shown, shown + backup.mid(path.size()));
    }
    if (const auto why = copyFirst().constFind(path); why != copyFirst().cend())
        kept(QStringLiteral("Kept %1 as %2 before replacing it: ") + *why);
    return {};
}

// When this process started: a temporary file older than that is no save of this run's.
const QDateTime startedAt = QDateTime::currentDateTimeUtc();

// The temporary file a save writes next to <name>.json: "<name>.json.tallovan-save-XXXXXX". Only
// that form is ours: a user's "<name>.json.backup" or ".json.orig01" is a file like any other.
bool isLeftoverTemporaryFile(const QString &name)
{
    static const QRegularExpression form(QStringLiteral("^.+\\.json")
                                         + QRegularExpression::escape(FileWriting::temporaryMarker())
                                         + QStringLiteral("[A-Za-z0-9]{6}$"));
    return form.match(name).hasMatch();
}

} // namespace

void WindowsFileStorage::setBaseDirectory(const QString &dir)
{
    const QMutexLocker lock(&bookkeepingLock());
    baseDir() = QDir::cleanPath(dir);
    FileWriting::keepPrivateUnder(baseDir());
    knownFiles().clear();
    skippedFiles().clear();
    copyFirst().clear();
    setReadOnlyState(QString());
}

void WindowsFileStorage::setReadOnly(const QString &reason)
{
    setReadOnlyState(reason);
}

QString WindowsFileStorage::readOnlyReason()
{
    return readOnlyState();
}

void WindowsFileStorage::keepCopyBeforeReplacing(const QString &id, const QString &type, const QString &why)
{
    const QMutexLocker lock(&bookkeepingLock());
    if (idProblem(id).isEmpty())
        copyFirst().insert(filePath(id, type), why);
}

void WindowsFileStorage::removeLeftoverTemporaryFiles()
{
    // Without the bookkeeping lock, which the book's reading beside the window may hold for its
    // whole listing: this touches no bookkeeping, and the folder is set before that reading starts.
    const QString base = baseDir();
    if (base.isEmpty() || !readOnlyState().isEmpty())
        return;
    // Only names of the temporary form are looked at closer: a book's folder holds thousands.
    const QStringList temporaryForm{QStringLiteral("*.json") + FileWriting::temporaryMarker() + u'*'};
    for (const char *name : {"entries", "sheets", "cashbook"}) {
        const QDir dir(base + QLatin1Char('/') + QLatin1String(name), QString(), QDir::NoSort,
                       QDir::Files | QDir::Hidden | QDir::NoSymLinks);
        for (const QFileInfo &file : dir.entryInfoList(temporaryForm)) {
            // One written since this run started may be another run's save in progress.
            if (!isLeftoverTemporaryFile(file.fileName()) || file.lastModified().toUTC() >= startedAt)
                continue;
            if (QFile::remove(file.filePath()))
                Console::line(QStringLiteral("Removed the temporary file of an interrupted save: ")
                              + native(file.filePath()));
        }
    }
}

bool WindowsFileStorage::isTemporaryFileName(const QString &name)
{
    return isLeftoverTemporaryFile(name) || name.endsWith(FileWriting::stagedMarker());
}

void WindowsFileStorage::restampKnownFiles(const QStringList &paths)
{
    const QMutexLocker lock(&bookkeepingLock());
    for (const QString &path : paths) {
        const auto known = knownFiles().find(path);
        if (known == knownFiles().end())
            continue;
        const FileStamp now = currentStamp(path);
        if (now.size < 0)
            knownFiles().erase(known);
        else
            *known = now;
    }
}

QString WindowsFileStorage::baseDirectory()
{
    return baseDir();
}

void WindowsFileStorage::forgetReadFiles()
{
    const QMutexLocker lock(&bookkeepingLock());
    knownFiles().clear();
}

QStringList WindowsFileStorage::unreadFiles(const QString &type)
{
    const QMutexLocker lock(&bookkeepingLock());
    return skippedFiles().value(subdirectoryFor(type));
}

QString WindowsFileStorage::subdirectoryFor(const QString &type)
{
    if (type == QLatin1String("sheet"))
        return QStringLiteral("sheets");
    if (type == QLatin1String("cashbook"))
        return QStringLiteral("cashbook");
    return QStringLiteral("entries");
}

QString WindowsFileStorage::filePath(const QString &id, const QString &type)
{
    return baseDir() + QLatin1Char('/') + subdirectoryFor(type) + QLatin1Char('/') + id + QStringLiteral(".json");
}

QString WindowsFileStorage::shownPath(const QString &id, const QString &type)
{
    return subdirectoryFor(type) + QLatin1Char('/') + id + QStringLiteral(".json");
}

QString WindowsFileStorage::idRefusal(const QString &id)
{
    const QString problem = idProblem(id);
    if (problem.isEmpty())
        return {};
    return QStringLiteral("record id \"%1\" cannot be used as a file name: %2").arg(id, problem);
}

QString WindowsFileStorage::idProblem(const QString &id)
{
    if (id.isEmpty())
        return QStringLiteral("it is empty");
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        return QStringLiteral("it names a directory");
    for (QChar c : id) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("it holds a control character");
        if (QStringView(u"/\\<>:\"|?*").contains(c))
            return QStringLiteral("it holds the character %1").arg(c);
    }
    if (id.endsWith(QLatin1Char('.')) || id.endsWith(QLatin1Char(' ')))
        return QStringLiteral("it ends in a dot or a space");
    // Windows reserves device names, with or without an extension.
    const QString stem = id.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList devices = [] {
        QStringList names{QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
                          QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
        for (const QString &digit :
             {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
              QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"),
              QStringLiteral("\u00b9"), QStringLiteral("\u00b2"), QStringLiteral("\u00b3")}) {
            names << QStringLiteral("COM") + digit << QStringLiteral("LPT") + digit;
        }
        return names;
    }();
    if (devices.contains(stem))
        return QStringLiteral("%1 is a reserved device name on Windows").arg(stem);
    return {};
}

void WindowsFileStorage::_createSubDirectory(const QString &name)
{
    const QString path = baseDir() + QLatin1Char('/') + name;
    if (QFileInfo(path).isDir())
        return;
    if (!FileWriting::makePrivateFolder(path))
        throw StorageError(QStringLiteral("cannot create directory %1").arg(native(path)));
    Console::line(QStringLiteral("Created subdirectory: ") + name);
}

void WindowsFileStorage::initializeNow()
{
    const QString dir = baseDir();
    try {
        if (dir.isEmpty())
            throw StorageError(QStringLiteral("no data directory is set"));
        const QFileInfo info(dir);
        if (info.exists() && !info.isDir())
            throw StorageError(QStringLiteral("%1 exists and is not a directory").arg(native(dir)));
        if (!info.exists()) {
            if (!FileWriting::makePrivateFolder(dir))
                throw StorageError(QStringLiteral("cannot create directory %1").arg(native(dir)));
            Console::line(QStringLiteral("Created base directory: ") + native(dir));
        } else if (!createdEarly().isEmpty() && createdEarly() == dir) {
            Console::line(QStringLiteral("Created base directory: ") + native(dir));
        }
        createdEarly().clear();
        for (const char *name : {"entries", "sheets", "cashbook"})
            _createSubDirectory(QString::fromLatin1(name));
        removeLeftoverTemporaryFiles();
        Console::line(QStringLiteral("Windows file storage initialized at: ") + native(dir));
    } catch (const StorageError &e) {
        Console::line(QStringLiteral("Error initializing Windows file storage: ") + e.message());
    }
}

RecordFile WindowsFileStorage::fileOf(const QString &id, const QString &type)
{
    requireSafeId(id);
    return RecordFile(id, type);
}

namespace {

// A file of `id`, or the refusal logged under `failureLine` and raised.
RecordFile checkedFile(const QString &id, const QString &type, const QString &failureLine)
{
    try {
        return WindowsFileStorage::fileOf(id, type);
    } catch (const StorageError &e) {
        Console::line(failureLine + e.message());
        throw;
    }
}

} // namespace

QStringList WindowsFileStorage::saveNow(const QString &id, const Json &document, const QString &type)
{
    return saveNow(checkedFile(id, type, QStringLiteral("Error saving data to Windows file: ")), document);
}

QStringList WindowsFileStorage::saveNow(const RecordFile &file, const Json &document)
{
    const QMutexLocker lock(&bookkeepingLock());
    try {
        requireWritable();
        const QString path = filePath(file.id(), file.type());
        const QByteArray text = documentText(document);
        requireRecordFolder(path);
        bool absent = false;
        const QString notice = guardExisting(path, shownPath(file.id(), file.type()), &absent);
        knownFiles().insert(path, writeWholeFile(path, text, absent ? WriteTarget::Absent : WriteTarget::Unknown));
        Console::line(QStringLiteral("Data saved to: ") + native(path));
        return notice.isEmpty() ? QStringList() : QStringList{notice};
    } catch (const StorageError &e) {
        Console::line(QStringLiteral("Error saving data to Windows file: ") + e.message());
        throw;
    }
}

std::optional<Json> WindowsFileStorage::readNow(const QString &id, const QString &type)
{
    return readNow(checkedFile(id, type, QStringLiteral("Error loading data from Windows file: ")));
}

std::optional<Json> WindowsFileStorage::readNow(const RecordFile &file)
{
    const QMutexLocker lock(&bookkeepingLock());
    try {
        const QString path = filePath(file.id(), file.type());
        const QFileInfo info(path);
        if (!info.exists())
            return std::nullopt;
        try {
            requireRecordFolder(path);
            requireRegularFile(info);
            requireInside(info);
            std::string buffer;
            FileStamp stamp;
            Json doc = readDocument(path, buffer, stamp);
            knownFiles().insert(path, stamp);
            return doc;
        } catch (...) {
            knownFiles().remove(path);
            throw;
        }
    } catch (const StorageError &e) {
        Console::line(QStringLiteral("Error loading data from Windows file: ") + e.message());
        throw;
    }
}

std::optional<Json> WindowsFileStorage::loadNow(const QString &id, const QString &type)
{
    try {
        return readNow(id, type);
    } catch (const StorageError &) {
        return std::nullopt;
    }
}

DocumentMap WindowsFileStorage::loadAllNow(const QString &type)
{
    DocumentMap result;
    forEachRecordNow(
        type, [&](const QString &id, Json &&document, QByteArrayView) { result.insert(id, std::move(document)); });
    return result;
}

namespace {

// Opening and reading a book's files is more than half of its load: in a large folder the later
// files are read on a second thread while this one reads and decodes the earlier ones. Each file
// is read by whichever thread claims it first; the other waits for it or leaves it.
class ReadAhead {
public:
    ReadAhead(const QString &dirPath, const std::vector<ListedFile> &files, bool wanted)
    {
        if (!wanted || files.size() < 256)
            return;
        // This thread reads a third and decodes everything: both end at about the same time.
        m_first = files.size() / 3;
        m_slots = std::make_unique<Slot[]>(files.size() - m_first);
        m_thread = std::jthread([this, dirPath, &files](const std::stop_token &stop) {
            for (size_t i = m_first; i < files.size() && !stop.stop_requested(); ++i) {
                if (!files[i].regular || files[i].checked)
                    continue; // looked at closer before it is read: left to the reader
                Slot &slot = m_slots[i - m_first];
                int expected = Unclaimed;
                if (!slot.state.compare_exchange_strong(expected, Reading))
                    return; // the reader has caught up
                try {
                    readWhole(dirPath + QLatin1Char('/') + files[i].name, slot.bytes, slot.stamp);
                } catch (...) {
                    slot.error = std::current_exception();
                }
                slot.state.store(Ready, std::memory_order_release);
                slot.state.notify_one();
            }
        });
    }
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;
    ~ReadAhead() = default; // stops the thread and waits for it

    // File `index` of the listing (at `path`), as readWhole gives it.
    void read(size_t index, const QString &path, std::string &buffer, FileStamp &stamp)
    {
        if (!m_slots || index < m_first) {
            readWhole(path, buffer, stamp);
            return;
        }
        Slot &slot = m_slots[index - m_first];
        int state = Unclaimed;
        if (slot.state.compare_exchange_strong(state, Taken)) {
            readWhole(path, buffer, stamp);
            return;
        }
        while ((state = slot.state.load(std::memory_order_acquire)) == Reading)
            slot.state.wait(Reading, std::memory_order_acquire);
        if (slot.error)
            std::rethrow_exception(std::exchange(slot.error, nullptr));
        buffer = std::move(slot.bytes);
        stamp = slot.stamp;
    }

private:
    enum { Unclaimed, Reading, Ready, Taken };
    struct Slot {
        std::atomic_int state{Unclaimed};
        std::string bytes;
        FileStamp stamp;
        std::exception_ptr error;
    };
    size_t m_first = 0;
    std::unique_ptr<Slot[]> m_slots;
    std::jthread m_thread; // last: stopped and joined before the slots go
};

// The listing behind forEachRecordNow and forEachRecordTextNow: `read(path, bytes)` runs for each
// file, and a StorageError it raises skips that file as unreadable; `handOver(id, bytes)` follows
// once the file counts as read.
template<typename Read, typename HandOver>
qsizetype forEachRecordFile(const QString &type, const WindowsFileStorage::IdFilter &wanted, Read &&read,
                            HandOver &&handOver)
{
    const QMutexLocker lock(&bookkeepingLock());
    const QString sub = WindowsFileStorage::subdirectoryFor(type);
    const QString dirPath = baseDir() + QLatin1Char('/') + sub;
    QStringList &skipped = skippedFiles()[sub];
    skipped.clear();
    if (baseDir().isEmpty() || !QFileInfo(dirPath).isDir())
        return 0;
    if (QFileInfo(dirPath).isSymLink()) {
        Console::line(QStringLiteral("Error loading all data from Windows files: %1 is a link, not a folder inside "
                                     "the data directory")
                          .arg(native(dirPath)));
        skipped << sub + QLatin1Char('/');
        return 0;
    }
    const std::vector<ListedFile> files = listJsonFiles(dirPath);
    ReadAhead ahead(dirPath, files, !wanted);
    QHash<QString, QString> pathOfId;
    pathOfId.reserve(qsizetype(files.size()));
    std::string buffer;
    FileStamp stamp;
    for (size_t index = 0; index < files.size(); ++index) {
        const ListedFile &file = files[index];
        QString id = file.name;
        id.remove(QStringLiteral(".json"));
        if (wanted && !wanted(id))
            continue;
        const QString path = dirPath + QLatin1Char('/') + file.name;
        try {
            if (file.checked)
                throw StorageError(QStringLiteral("%1 is not a regular file").arg(native(path)));
            if (!file.regular) {
                const QFileInfo info(path);
                requireRegularFile(info);
                requireInside(info);
            }
            ahead.read(index, path, buffer, stamp);
            read(id, path, QByteArrayView(buffer.data(), qsizetype(buffer.size())));
        } catch (const StorageError &e) {
            // One unreadable file costs only itself: it is named, and never counts as read, so the
            // backup rule keeps it should a save ever replace it.
            Console::line(QStringLiteral("Error loading all data from Windows files: ") + e.message());
            knownFiles().remove(path);
            skipped << sub + QLatin1Char('/') + file.name;
            continue;
        }
        handOver(id, QByteArrayView(buffer.data(), qsizetype(buffer.size())));
        // Two files can give one id (a.json.b.json and a.b.json); the one whose document was
        // replaced by the later one was never handed out for good.
        const QString earlier = pathOfId.value(id);
        if (!earlier.isEmpty())
            knownFiles().remove(earlier);
        pathOfId.insert(id, path);
        knownFiles().insert(path, stamp);
    }
    Console::line(QStringLiteral("Loaded %1 items from %2").arg(pathOfId.size()).arg(sub));
    return pathOfId.size();
}

} // namespace

qsizetype WindowsFileStorage::forEachRecordNow(const QString &type, const RecordSink &use, const IdFilter &wanted)
{
    Json document;
    return forEachRecordFile(
        type, wanted,
        [&](const QString &, const QString &path, QByteArrayView bytes) { document = decode(bytes, path); },
        [&](const QString &id, QByteArrayView bytes) { use(id, std::move(document), bytes); });
}

qsizetype RecordTexts::forEachRecordTextNow(const QString &type, const TextSink &use, const IdFilter &wanted)
{
    return forEachRecordFile(
        type, wanted, [&](const QString &id, const QString &path, QByteArrayView bytes) { use(id, path, bytes); },
        [](const QString &, QByteArrayView) {});
}

Json RecordTexts::decode(QByteArrayView bytes, const QString &path)
{
    return ::decode(bytes, path);
}

QStringList WindowsFileStorage::deleteNow(const QString &id, const QString &type)
{
    return deleteNow(checkedFile(id, type, QStringLiteral("Error deleting Windows file: ")));
}

QStringList WindowsFileStorage::deleteNow(const RecordFile &record)
{
    const QMutexLocker lock(&bookkeepingLock());
    try {
        requireWritable();
        const QString path = filePath(record.id(), record.type());
        requireRecordFolder(path);
        QFile file(path);
        if (!file.exists() && !QFileInfo(path).isSymLink()) {
            knownFiles().remove(path);
            return {};
        }
        // What someone else changed since this run knew it is copied aside before it goes.
        QString notice;
        if (!QFileInfo(path).isSymLink() && knownFiles().contains(path))
            notice = guardExisting(path, shownPath(record.id(), record.type()));
        if (!file.remove())
            throw StorageError(QStringLiteral("cannot delete %1: %2").arg(native(path), file.errorString()));
        knownFiles().remove(path);
        Console::line(QStringLiteral("Deleted file: ") + native(path));
        return notice.isEmpty() ? QStringList() : QStringList{notice};
    } catch (const StorageError &e) {
        Console::line(QStringLiteral("Error deleting Windows file: ") + e.message());
        throw;
    }
}

bool WindowsFileStorage::makeBaseDirectory(const QString &dir)
{
    if (QFileInfo(dir).isDir())
        return true;
    if (!FileWriting::makePrivateFolder(dir))
        return false;
    createdEarly() = QDir::cleanPath(dir);
    return true;
}

QCoro::Task<void> WindowsFileStorage::initialize()
{
    initializeNow();
    co_return;
}

QCoro::Task<QStringList> WindowsFileStorage::saveData(QString id, Json document, QString type)
{
    co_return saveNow(id, document, type);
}

QCoro::Task<std::optional<Json>> WindowsFileStorage::loadData(QString id, QString type)
{
    co_return loadNow(id, type);
}

QCoro::Task<DocumentMap> WindowsFileStorage::loadAllData(QString type)
{
    co_return loadAllNow(type);
}

QCoro::Task<QStringList> WindowsFileStorage::deleteData(QString id, QString type)
{
    co_return deleteNow(id, type);
}
