#include "services/backup_service.h"

#include "core/bounded_json.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/file_writing.h"
#include "core/heap.h"
#include "core/json.h"
#include "core/lazy_library.h"
#include "core/records.h"
#include "core/storage_error.h"
#include "services/folder_swap.h"
#include "services/instance_lock.h"
#include "services/preferences.h"
#include "services/windows_file_storage.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

namespace {

const QString StampFormat = QStringLiteral("yyyyMMdd-HHmmss");

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

const QRegularExpression &backupName()
{
    static const QRegularExpression re(QStringLiteral("^tallovan-(\\d{8}-\\d{6})(?:-(\\d+))?\\.zip$"));
    return re;
}

// libzip, opened when a backup is first read or written with it: a start that makes no backup and
// restores none does not load it (nor the compression libraries it brings).
// clang-format off
#define TALLOVAN_LIBZIP_FUNCTIONS(X) \
    X(zip_close) X(zip_dir_add) X(zip_discard) X(zip_error_fini) X(zip_error_init_with_code) \
    X(zip_error_strerror) X(zip_fclose) X(zip_file_add) X(zip_file_get_error) \
    X(zip_file_get_external_attributes) X(zip_file_set_external_attributes) X(zip_file_set_mtime) \
    X(zip_fopen_index) X(zip_fread) X(zip_get_error) X(zip_get_name) X(zip_get_num_entries) \
    X(zip_open) X(zip_set_file_compression) X(zip_source_file) X(zip_source_free) X(zip_stat_index) \
    X(zip_stat_init)
// clang-format on

struct LibZip {
// NOLINTNEXTLINE(bugprone-macro-parentheses): the argument is a name, not a value
#define TALLOVAN_DECLARE(name) decltype(&::name) name = nullptr;
    TALLOVAN_LIBZIP_FUNCTIONS(TALLOVAN_DECLARE)
#undef TALLOVAN_DECLARE
    QString problem; // empty once every function is there
};

const LibZip &libzip()
{
    static const LibZip lib = [] {
        LibZip zip;
        LazyLibrary library(QStringLiteral(TALLOVAN_LIBZIP_SONAME));
#define TALLOVAN_BIND(name) library.bind(zip.name, #name);
        TALLOVAN_LIBZIP_FUNCTIONS(TALLOVAN_BIND)
#undef TALLOVAN_BIND
        zip.problem = library.problem();
        return zip;
    }();
    return lib;
}

// libzip, or a StorageError saying that `what` cannot be done without it.
const LibZip &requireLibzip(const QString &what)
{
    const LibZip &zip = libzip();
    if (!zip.problem.isEmpty())
        throw StorageError(QStringLiteral("%1: the zip library could not be loaded (%2)").arg(what, zip.problem),
                           QStringLiteral("the zip library could not be loaded"));
    return zip;
}

QString zipErrorText(int code)
{
    zip_error_t error;
    libzip().zip_error_init_with_code(&error, code);
    QString text = QString::fromUtf8(libzip().zip_error_strerror(&error));
    libzip().zip_error_fini(&error);
    return text;
}

QString zipErrorText(zip_t *archive)
{
    return QString::fromUtf8(libzip().zip_error_strerror(libzip().zip_get_error(archive)));
}

struct ZipCloser {
    void operator()(zip_t *archive) const { libzip().zip_discard(archive); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t *file) const { libzip().zip_fclose(file); }
};

// Files a backup leaves out: the window's lock and the temporary files of saves cut short.
bool excluded(const QString &relative)
{
    const QString name = relative.section(QLatin1Char('/'), -1);
    // The import's marker too: restored, it would tell of an import cut short that was not.
    return name.startsWith(InstanceLock::lockFileName()) || name == FolderSwap::importMarkerName()
        || WindowsFileStorage::isTemporaryFileName(name);
}

// Why an entry must not be extracted (zip-slip): empty when it may.
QString entryProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("an entry has no name");
    if (name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char(':')))
        return QStringLiteral("the entry \"%1\" has an absolute path").arg(name);
    // A zip separates folders with "/"; a backslash is a Windows path, or a trick.
    if (name.contains(QLatin1Char('\\')))
        return QStringLiteral("the entry \"%1\" has a backslash in its name").arg(name);
    const QStringList parts = name.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        if (part == QLatin1String(".."))
            return QStringLiteral("the entry \"%1\" points outside the data folder").arg(name);
        // Only a directory's name ends in "/": any other empty or "." step is not ours.
        if ((part.isEmpty() && i != parts.size() - 1) || part == QLatin1String("."))
            return QStringLiteral("the entry \"%1\" has an unusual path").arg(name);
    }
    return {};
}

// An entry that its attributes call a folder (Unix mode or the MS-DOS folder bit).
bool isFolder(zip_t *archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (libzip().zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    if (system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFDIR)
        return true;
    return (attributes & 0x10) != 0; // the MS-DOS attribute byte, which Unix zips fill in too
}

// What a restore takes: the record folders and, in them, records and the copies kept of them
// ("<id>.json.bak-..."), and the cloud copies kept beside them. Anything else is not ours to put
// in place of the records.
bool isKnownEntry(const QString &name)
{
    static const QRegularExpression known(QStringLiteral("^((entries|sheets|cashbook)/([^/]+\\.json(\\.bak-[^/"
                                                         "]+)?)?|cloud-backup/([^/]+/)*([^/]+\\.json\\.bak-[^/]+)?)$"));
    return known.match(name).hasMatch();
}

bool isLink(zip_t *archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (libzip().zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

ZipPtr openForReading(const QString &zipPath)
{
    const LibZip &zip = requireLibzip(QStringLiteral("Cannot read the backup %1").arg(native(zipPath)));
    int code = 0;
    zip_t *archive = zip.zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive && code == ZIP_ER_EXISTS) {
        // libzip says only "File already exists": opened without its checks, the zip tells which.
        int again = 0;
        zip_t *loose = zip.zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &again);
        QString twice;
        if (loose) {
            QSet<QString> seen;
            const zip_int64_t count = zip.zip_get_num_entries(loose, 0);
            for (zip_int64_t i = 0; i < count && twice.isEmpty(); ++i) {
                const char *raw = zip.zip_get_name(loose, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
                const QString name = raw ? QString::fromUtf8(raw) : QString();
                if (seen.contains(name))
                    twice = name;
                seen.insert(name);
            }
            zip.zip_discard(loose);
        }
        const QString reason = twice.isEmpty() ? QStringLiteral("it holds two entries of the same name")
                                               : QStringLiteral("it holds the entry \"%1\" twice").arg(twice);
        throw StorageError(QStringLiteral("The backup %1 is refused: %2").arg(native(zipPath), reason), reason);
    }
    if (!archive)
        throw StorageError(QStringLiteral("Cannot read the backup %1: %2").arg(native(zipPath), zipErrorText(code)),
                           zipErrorText(code));
    return ZipPtr(archive);
}

// What a restore unpacks at most: no entry beyond the largest record the loader reads, and in all no
// more than this many times the zip's own size, nor beyond a total that no book comes near (a zip
// bomb unpacks a small file into gigabytes).
constexpr qint64 MaxUnpackedRatio = 100;
constexpr qint64 MaxUnpackedTotal = qint64(1) << 30;

qint64 unpackedLimit(const QString &zipPath)
{
    return std::min(MaxUnpackedTotal, std::max<qint64>(QFileInfo(zipPath).size(), 1) * MaxUnpackedRatio);
}

QString tooLargeEntry(const QString &name)
{
    return QStringLiteral("the entry \"%1\" is larger than %2 MB").arg(name).arg(MaxRecordBytes >> 20);
}

QString tooLargeTotal(const QString &zipPath)
{
    return QStringLiteral("it would unpack to more than %1 MB (%2 times its size at most)")
        .arg(unpackedLimit(zipPath) >> 20)
        .arg(MaxUnpackedRatio);
}

// Every entry's name and declared size, checked; throws on the first one that must not be
// extracted, and when the zip holds no record of this application at all.
QStringList checkedNames(zip_t *archive, const QString &zipPath)
{
    const auto refuse = [&](const QString &problem) {
        throw StorageError(QStringLiteral("The backup %1 is refused: %2").arg(native(zipPath), problem), problem);
    };
    QStringList names;
    bool records = false;
    qint64 total = 0;
    const zip_int64_t count = libzip().zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = libzip().zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        QString problem = entryProblem(name);
        if (problem.isEmpty() && isLink(archive, zip_uint64_t(i)))
            problem = QStringLiteral("the entry \"%1\" is a link").arg(name);
        if (problem.isEmpty() && !name.endsWith(QLatin1Char('/')) && isFolder(archive, zip_uint64_t(i)))
            problem = QStringLiteral("the entry \"%1\" is marked as a folder, but its name does not end in \"/\"")
                          .arg(name);
        if (!problem.isEmpty())
            refuse(problem);
        zip_stat_t entry;
        libzip().zip_stat_init(&entry);
        if (libzip().zip_stat_index(archive, zip_uint64_t(i), 0, &entry) == 0 && (entry.valid & ZIP_STAT_SIZE)) {
            if (entry.size > zip_uint64_t(MaxRecordBytes))
                refuse(tooLargeEntry(name));
            total += qint64(entry.size);
            if (total > unpackedLimit(zipPath))
                refuse(tooLargeTotal(zipPath));
        }
        for (const char *folder : {"entries/", "sheets/", "cashbook/"})
            records = records || name.startsWith(QLatin1String(folder));
        names << name;
    }
    // An empty zip, or one of something else, would put an empty book in place of the records.
    if (!records)
        refuse(QStringLiteral("it holds no Tallovan records (no entries, sheets or cashbook folder)"));
    return names;
}

// Why the unpacked record at `path` (`name` in the zip) would not read as its kind; empty when it
// reads.
QString recordProblem(const QString &path, const QString &name)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 cannot be read").arg(name);
    const QByteArray bytes = file.readAll();
    const QString kind = name.startsWith(QLatin1String("entries/")) ? QStringLiteral("a daily record")
        : name.startsWith(QLatin1String("sheets/"))                 ? QStringLiteral("a sheet")
                                                                    : QStringLiteral("a cash book");
    try {
        const Json doc = parseBoundedJson(bytes.constData(), bytes.constData() + bytes.size(), QStringLiteral("it"));
        if (!doc.is_object())
            return QStringLiteral("%1 is not %2: it is not a JSON object").arg(name, kind);
        const char *list = name.startsWith(QLatin1String("cashbook/")) ? "entries" : "items";
        const auto items = doc.find(list);
        if (items != doc.end() && !items->is_array())
            return QStringLiteral("%1 is not %2: its \"%3\" is not a list").arg(name, kind, QLatin1String(list));
        if (items != doc.end() && !name.startsWith(QLatin1String("cashbook/")))
            for (const Json &item : *items)
                if (!item.is_object())
                    return QStringLiteral("%1 is not %2: an item is not a JSON object").arg(name, kind);
        if (name.startsWith(QLatin1String("entries/")))
            Records::readDailyItems(doc, QDateTime::currentDateTime());
    } catch (const StorageError &e) {
        return QStringLiteral("%1 is not %2: %3").arg(name, kind, e.message());
    } catch (const std::exception &e) {
        return QStringLiteral("%1 is not %2: %3").arg(name, kind, QString::fromUtf8(e.what()));
    }
    return {};
}

void countRecord(BackupInfo &info, const QString &name)
{
    if (!name.endsWith(QLatin1String(".json")) || name.count(QLatin1Char('/')) != 1)
        return;
    if (name.startsWith(QLatin1String("entries/")))
        ++info.dates;
    else if (name.startsWith(QLatin1String("sheets/")))
        ++info.sheets;
    else if (name.startsWith(QLatin1String("cashbook/")))
        ++info.cashbook;
}

// Reads every entry to its end, so that libzip checks its CRC, and writes it under `target` (when
// given).
void readAll(zip_t *archive, const QStringList &names, const QString &zipPath, const QString *target)
{
    auto fail = [&](const QString &reason) {
        throw StorageError(QStringLiteral("The backup %1 cannot be read: %2").arg(native(zipPath), reason), reason);
    };
    QByteArray buffer(qsizetype(64) * 1024, Qt::Uninitialized);
    // The declared sizes were checked; what is really unpacked is counted too.
    const qint64 limit = unpackedLimit(zipPath);
    qint64 unpacked = 0;
    QSet<QString> made; // folders created so far
    const auto makeFolder = [&](const QString &folder) {
        if (made.contains(folder))
            return;
        if (!FileWriting::makePrivateFolder(folder))
            fail(QStringLiteral("cannot create %1").arg(native(folder)));
        made.insert(folder);
    };
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        const QString path = target ? *target + QLatin1Char('/') + name : QString();
        if (name.endsWith(QLatin1Char('/'))) {
            if (target && isKnownEntry(name))
                makeFolder(path.chopped(1));
            continue;
        }
        if (excluded(name))
            continue;
        if (target && !isKnownEntry(name))
            continue;
        if (target)
            makeFolder(path.section(QLatin1Char('/'), 0, -2));
        zip_stat_t entry;
        libzip().zip_stat_init(&entry);
        if (libzip().zip_stat_index(archive, zip_uint64_t(i), 0, &entry) != 0)
            fail(zipErrorText(archive));
        std::unique_ptr<zip_file_t, ZipFileCloser> in(libzip().zip_fopen_index(archive, zip_uint64_t(i), 0));
        if (!in)
            fail(QStringLiteral("%1: %2").arg(name, zipErrorText(archive)));
        QFile out(path);
        if (target && !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(QStringLiteral("cannot write %1: %2").arg(native(path), out.errorString()));
        if (target)
            FileWriting::makePrivateFile(path);
        zip_uint64_t total = 0;
        for (;;) {
            const zip_int64_t n = libzip().zip_fread(in.get(), buffer.data(), zip_uint64_t(buffer.size()));
            if (n < 0)
                fail(QStringLiteral("%1: %2").arg(
                    name, QString::fromUtf8(libzip().zip_error_strerror(libzip().zip_file_get_error(in.get())))));
            if (n == 0)
                break;
            total += zip_uint64_t(n);
            unpacked += n;
            if (total > zip_uint64_t(MaxRecordBytes))
                fail(tooLargeEntry(name));
            if (unpacked > limit)
                fail(tooLargeTotal(zipPath));
            if (target && out.write(buffer.constData(), n) != n)
                fail(QStringLiteral("cannot write %1: %2").arg(native(path), out.errorString()));
        }
        if ((entry.valid & ZIP_STAT_SIZE) && total != entry.size)
            fail(QStringLiteral("%1 is cut short").arg(name));
        if (!target)
            continue;
        // The file keeps its time; set once every byte is out, as a later write would move it.
        if (!out.flush())
            fail(QStringLiteral("cannot write %1: %2").arg(native(path), out.errorString()));
        if (entry.valid & ZIP_STAT_MTIME)
            out.setFileTime(QDateTime::fromSecsSinceEpoch(entry.mtime), QFileDevice::FileModificationTime);
        out.close();
    }
}

// What a backup holds: the data folder's folders and files (relative, sorted, so that two backups
// of the same folder list their entries alike), and the largest file's size.
struct Listing {
    QStringList dirs, files;
    qint64 largest = 0;
    // What the backed-up files and folders are (names, sizes, times): equal listings mean the same
    // contents, since every save replaces its file (a new change time).
    quint64 fingerprint = 0;
};

quint64 fnv1a(quint64 hash, const void *data, size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
    return hash;
}

// One entry's part of the fingerprint; the parts are added, so the listing's order does not count.
// A folder counts by its name alone: its times change with files a backup leaves out.
quint64 entryPrint(const QString &relative, const QFileInfo &entry)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    hash = fnv1a(hash, relative.constData(), size_t(relative.size()) * sizeof(QChar));
    if (entry.isDir())
        return fnv1a(hash, "/", 1);
    const qint64 values[]
        = {entry.size(), entry.lastModified().toMSecsSinceEpoch(), entry.metadataChangeTime().toMSecsSinceEpoch()};
    return fnv1a(hash, values, sizeof values);
}

Listing listFolder(const QString &dataDir)
{
    const QDir root(dataDir);
    Listing listing;
    QDirIterator it(dataDir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (entry.isSymLink())
            continue;
        const QString relative = root.relativeFilePath(entry.filePath());
        if (entry.isDir()) {
            listing.dirs << relative;
            listing.fingerprint += entryPrint(relative, entry);
        } else if (entry.isFile() && !excluded(relative)) {
            listing.files << relative;
            listing.largest = std::max(listing.largest, entry.size());
            listing.fingerprint += entryPrint(relative, entry);
        }
    }
    listing.dirs.sort();
    listing.files.sort();
    return listing;
}

// A standard zip written in one pass, every file deflated by one compressor state that is reset
// between files: a fresh state per file (as libzip makes) costs more than compressing a day's
// record, and a book is thousands of them. The entries carry no extra fields, so the zip is also
// smaller. Only for what fits the plain format (no zip64): fewer than 65,535 entries, under 4 GB.
class OnePassZip {
public:
    static constexpr qint64 MaxEntries = 0xFFFF;
    static constexpr quint64 MaxOffset = 0xFFFFFFFFu;

    explicit OnePassZip(const QString &path)
        : m_path(path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (m_fd < 0)
            throw StorageError(systemError(errno));
        if (deflateInit2(&m_stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            ::close(m_fd);
            throw StorageError(QStringLiteral("cannot start the compression"));
        }
        m_out.reserve(FlushAt + qsizetype(64) * 1024);
    }
    OnePassZip(const OnePassZip &) = delete;
    OnePassZip &operator=(const OnePassZip &) = delete;
    ~OnePassZip()
    {
        deflateEnd(&m_stream);
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Money records are private: unzipped by hand, the entries come out as the owner's alone.
    void addFolder(const QString &name, time_t mtime)
    {
        add(name.toUtf8() + '/', S_IFDIR | 0700, 0x10, mtime, nullptr, 0);
    }
    void addFile(const QString &name, time_t mtime, const QByteArray &bytes)
    {
        add(name.toUtf8(), S_IFREG | 0600, 0, mtime, bytes.constData(), size_t(bytes.size()));
    }

    // The central directory, then the file synced: a backup is what an import falls back on.
    void finish()
    {
        const quint64 start = m_offset + quint64(m_out.size());
        for (const Entry &e : m_entries) {
            put32(0x02014b50);
            put16(0x0300 | 20); // made by Unix, zip 2.0
            put16(20);
            putCommon(e);
            put16(0); // comment
            put16(0); // disk
            put16(0); // internal attributes
            put32(e.external);
            put32(quint32(e.offset));
            m_out.append(e.name);
        }
        const quint64 size = m_offset + quint64(m_out.size()) - start;
        if (start + size > MaxOffset)
            throw TooLarge();
        put32(0x06054b50);
        put16(0);
        put16(0);
        put16(quint16(m_entries.size()));
        put16(quint16(m_entries.size()));
        put32(quint32(size));
        put32(quint32(start));
        put16(0);
        flush();
        if (::fsync(m_fd) != 0)
            throw StorageError(systemError(errno));
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0)
            throw StorageError(systemError(errno));
    }

    // The book does not fit the plain format; libzip writes it instead.
    struct TooLarge { };

private:
    static constexpr qsizetype FlushAt = qsizetype(1) << 20;

    struct Entry {
        QByteArray name;
        quint16 flags = 0, method = 0, time = 0, date = 0;
        quint32 crc = 0, packed = 0, size = 0, external = 0;
        quint64 offset = 0;
    };

    static QString systemError(int error)
    {
        if (error == ENOSPC || error == EDQUOT || error == EFBIG)
            return QStringLiteral("the disk is full");
        return QString::fromLocal8Bit(std::strerror(error));
    }

    void put16(quint16 v)
    {
        const char b[2] = {char(v & 0xff), char(v >> 8)};
        m_out.append(b, 2);
    }
    void put32(quint32 v)
    {
        put16(quint16(v & 0xffff));
        put16(quint16(v >> 16));
    }
    void putCommon(const Entry &e)
    {
        put16(e.flags);
        put16(e.method);
        put16(e.time);
        put16(e.date);
        put32(e.crc);
        put32(e.packed);
        put32(e.size);
        put16(quint16(e.name.size()));
        put16(0); // extra fields
    }

    // The local time, as zip tools show it (two-second steps; 1980 at the earliest).
    static void dosTime(time_t at, Entry &e)
    {
        struct tm t { };
        localtime_r(&at, &t);
        if (t.tm_year < 80)
            t = tm{0, 0, 0, 1, 0, 80, 0, 0, 0, 0, nullptr};
        e.time = quint16((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec >> 1));
        e.date = quint16(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
    }

    void add(const QByteArray &name, quint32 mode, quint32 dosAttributes, time_t mtime, const char *data, size_t size)
    {
        if (qint64(m_entries.size()) >= MaxEntries || size > MaxOffset)
            throw TooLarge();
        Entry e;
        e.name = name;
        const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return uchar(c) < 0x80; });
        e.flags = ascii ? 0 : 0x0800; // names in UTF-8
        dosTime(mtime, e);
        e.size = quint32(size);
        e.external = (mode << 16) | dosAttributes;
        e.offset = m_offset + quint64(m_out.size());
        const char *stored = data;
        e.packed = e.size;
        if (size > 0) {
            e.crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(data), uInt(size)));
            deflateReset(&m_stream);
            m_packed.resize(deflateBound(&m_stream, uLong(size)));
            m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
            m_stream.avail_in = uInt(size);
            m_stream.next_out = m_packed.data();
            m_stream.avail_out = uInt(m_packed.size());
            if (deflate(&m_stream, Z_FINISH) != Z_STREAM_END)
                throw StorageError(QStringLiteral("cannot compress %1").arg(QString::fromUtf8(name)));
            // Kept as it is where deflating would not make it smaller.
            if (m_stream.total_out < size) {
                e.method = Z_DEFLATED;
                e.packed = quint32(m_stream.total_out);
                stored = reinterpret_cast<const char *>(m_packed.data());
            }
        }
        if (e.offset + 30 + quint64(name.size()) + e.packed > MaxOffset)
            throw TooLarge();
        put32(0x04034b50);
        put16(20);
        putCommon(e);
        m_out.append(name);
        m_out.append(stored, qsizetype(e.packed));
        m_entries.push_back(std::move(e));
        if (m_out.size() >= FlushAt)
            flush();
    }

    void flush()
    {
        const char *at = m_out.constData();
        qsizetype left = m_out.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, at, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw StorageError(systemError(n < 0 ? errno : ENOSPC));
            at += n;
            left -= n;
        }
        m_offset += quint64(m_out.size());
        m_out.clear();
    }

    QString m_path;
    int m_fd = -1;
    z_stream m_stream{};
    QByteArray m_out;
    std::vector<Bytef> m_packed;
    std::vector<Entry> m_entries;
    quint64 m_offset = 0;
};

// Reads the whole file at `path` into `bytes` (reused between files), with its time. False when it
// is gone (deleted since the listing); throws when it cannot be read.
bool readWhole(const QString &path, const QString &relative, QByteArray &bytes, time_t &mtime)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        throw StorageError(QStringLiteral("cannot read %1").arg(relative));
    }
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw StorageError(QStringLiteral("cannot read %1").arg(relative));
    }
    mtime = st.st_mtime;
    bytes.resize(qsizetype(st.st_size));
    qsizetype got = 0;
    for (;;) {
        // A file that grows meanwhile is read to its end.
        if (got == bytes.size())
            bytes.resize(got + 4096);
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            throw StorageError(QStringLiteral("cannot read %1").arg(relative));
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes.resize(got);
    return true;
}

// The largest file the one-pass writer holds in memory; a bigger one (not a record: something
// else kept in the folder) sends the whole backup through libzip, which streams it.
constexpr qint64 MaxInMemoryFile = qint64(64) << 20;

void writeOnePass(const QString &dataDir, const Listing &listing, const QString &partial, BackupInfo &info)
{
    OnePassZip zip(partial);
    for (const QString &dir : listing.dirs) {
        struct stat st { };
        const time_t at = ::stat(QFile::encodeName(dataDir + QLatin1Char('/') + dir).constData(), &st) == 0
            ? st.st_mtime
            : time(nullptr);
        zip.addFolder(dir, at);
    }
    QByteArray bytes;
    for (const QString &relative : listing.files) {
        time_t mtime = 0;
        if (!readWhole(dataDir + QLatin1Char('/') + relative, relative, bytes, mtime))
            continue; // deleted since the listing
        zip.addFile(relative, mtime, bytes);
        countRecord(info, relative);
    }
    zip.finish();
}

// Zips `dataDir` into `partial` with libzip, which streams each file from the disk. Throws
// StorageError with the reason; `vanished` tells that a listed file went meanwhile.
void writeWithLibzip(const QString &dataDir, const Listing &listing, const QString &partial, BackupInfo &info,
                     bool &vanished)
{
    const QDir root(dataDir);
    const QStringList &dirs = listing.dirs;
    const QStringList &files = listing.files;
    const LibZip &zip = requireLibzip(QStringLiteral("Cannot write the backup"));
    int code = 0;
    zip_t *raw = zip.zip_open(QFile::encodeName(partial).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!raw)
        throw StorageError(zipErrorText(code));
    ZipPtr archive(raw);
    const auto fail = [&](const QString &reason) {
        archive.reset();
        for (const QString &relative : std::as_const(files))
            vanished = vanished || !QFileInfo::exists(root.filePath(relative));
        throw StorageError(reason);
    };
    // A money record is private: unzipped by hand, the entries come out as the owner's alone
    // (libzip would store 0666 and 0777, which unzip applies as they are).
    const auto makePrivate = [&](zip_int64_t index, bool isDir) {
        const zip_uint32_t mode = isDir ? (S_IFDIR | 0700) : (S_IFREG | 0600);
        const zip_uint32_t dosDirectory = isDir ? 0x10 : 0;
        if (zip.zip_file_set_external_attributes(archive.get(), zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                 (mode << 16) | dosDirectory)
            != 0)
            fail(zipErrorText(archive.get()));
    };
    for (const QString &dir : std::as_const(dirs)) {
        const zip_int64_t index = zip.zip_dir_add(archive.get(), dir.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
        if (index < 0)
            fail(zipErrorText(archive.get()));
        makePrivate(index, true);
    }
    for (const QString &relative : std::as_const(files)) {
        const QFileInfo file(root.filePath(relative));
        if (!file.exists())
            continue; // deleted since the listing
        if (!file.isReadable())
            fail(QStringLiteral("cannot read %1").arg(relative));
        zip_source_t *source
            = zip.zip_source_file(archive.get(), QFile::encodeName(file.filePath()).constData(), 0, -1);
        if (!source)
            fail(QStringLiteral("cannot read %1: %2").arg(relative, zipErrorText(archive.get())));
        const zip_int64_t index
            = zip.zip_file_add(archive.get(), relative.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip.zip_source_free(source);
            fail(zipErrorText(archive.get()));
        }
        makePrivate(index, false);
        zip.zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
        zip.zip_file_set_mtime(archive.get(), zip_uint64_t(index), time_t(file.lastModified().toSecsSinceEpoch()), 0);
        countRecord(info, relative);
    }
    if (zip.zip_close(archive.get()) != 0)
        fail(zipErrorText(archive.get()));
    (void)archive.release();
}

// Zips `dataDir` into `partial`, counting the records into `info`. Throws StorageError with the
// reason; `vanished` tells that a listed file went meanwhile.
void writeArchive(const QString &dataDir, const QString &partial, BackupInfo &info, bool &vanished,
                  quint64 &fingerprint)
{
    const Listing listing = listFolder(dataDir);
    fingerprint = listing.fingerprint;
    if (listing.files.size() + listing.dirs.size() < OnePassZip::MaxEntries && listing.largest <= MaxInMemoryFile) {
        try {
            writeOnePass(dataDir, listing, partial, info);
            return;
        } catch (const OnePassZip::TooLarge &) {
            info = BackupInfo();
        }
    }
    writeWithLibzip(dataDir, listing, partial, info, vanished);
}

// Held on the backup folder while a backup is written into it (shared: several may write at once),
// so that a cleaner that gets it alone knows every partial file there is a dead run's.
class FolderWriting {
public:
    explicit FolderWriting(const QString &folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    { }
    ~FolderWriting()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    FolderWriting(const FolderWriting &) = delete;
    FolderWriting &operator=(const FolderWriting &) = delete;
    // Nobody writes into the folder now; false when someone does (or it cannot be told).
    bool alone() { return m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0; }
    void share()
    {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_SH);
    }

private:
    int m_fd;
};

// The partial files of backups cut short by a kill ("tallovan-*.zip.part" and libzip's
// "tallovan-*.zip.part.XXXXXX"). When no backup is being written into the folder every one is a
// dead run's; otherwise only one untouched for an hour is taken for one.
void removeStalePartFiles(const QString &folder, FolderWriting &writing)
{
    static const QRegularExpression partName(QStringLiteral("^tallovan-.*\\.zip\\.part(\\.[A-Za-z0-9]{6})?$"));
    const QFileInfoList parts
        = QDir(folder).entryInfoList({QStringLiteral("tallovan-*.zip.part*")}, QDir::Files | QDir::Hidden);
    if (parts.isEmpty())
        return;
    const bool alone = writing.alone();
    // The file system's own time, not the application's clock.
    const QDateTime now = QDateTime::currentDateTime();
    for (const QFileInfo &part : parts) {
        if (!partName.match(part.fileName()).hasMatch() || (!alone && part.lastModified().secsTo(now) < 3600))
            continue;
        if (QFile::remove(part.filePath()))
            Console::line(QStringLiteral("Removed the partial file of a backup that was cut short: ")
                          + native(part.filePath()));
    }
}

// The path with every existing part resolved (links followed), the missing rest appended.
QString resolvedPath(const QString &path)
{
    QString at = QDir::cleanPath(QDir(path).absolutePath());
    QString rest;
    while (!QFileInfo::exists(at)) {
        const QFileInfo info(at);
        if (info.absolutePath() == at)
            break;
        rest.prepend(QLatin1Char('/') + info.fileName());
        at = info.absolutePath();
    }
    const QString canonical = QFileInfo(at).canonicalFilePath();
    return QDir::cleanPath((canonical.isEmpty() ? at : canonical) + rest);
}

// Beside the backups: the newest one's name and the fingerprint of the folder it was made from
// (taken before the files were read, so a save during the backup counts as a change).
const QString LastBackupFile = QStringLiteral(".tallovan-last-backup");

void noteLastBackup(const QString &folder, const QString &zipPath, quint64 fingerprint)
{
    // Its folder is not synced (an import counts the syncs it waits for): a note lost to a power
    // cut only makes the next daily backup whether or not anything changed.
    const QString path = folder + QLatin1Char('/') + LastBackupFile;
    QSaveFile note(path);
    note.setDirectWriteFallback(false);
    if (!note.open(QIODevice::WriteOnly))
        return;
    note.write(QFileInfo(zipPath).fileName().toUtf8() + '\n' + QByteArray::number(fingerprint, 16) + '\n');
    if (note.commit())
        FileWriting::makePrivateFile(path);
}

// True when the newest backup noted in `folder` still exists and `dataDir` is as it was then.
bool unchangedSinceLastBackup(const QString &dataDir, const QString &folder)
{
    QFile note(folder + QLatin1Char('/') + LastBackupFile);
    if (!note.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = note.readAll().split('\n');
    if (lines.size() < 2)
        return false;
    const QString name = QString::fromUtf8(lines.at(0));
    bool ok = false;
    const quint64 noted = lines.at(1).toULongLong(&ok, 16);
    if (!ok || !backupName().match(name).hasMatch() || !QFileInfo::exists(folder + QLatin1Char('/') + name))
        return false;
    return QFileInfo(dataDir).isDir() && listFolder(dataDir).fingerprint == noted;
}

bool enabledDaily = false;
std::chrono::milliseconds dailyDelay = std::chrono::seconds(15);
std::chrono::milliseconds dailyQuiet = std::chrono::seconds(3);

// The daily backup's thread: below everything the user waits for, in processor and disk. Linux
// gives each thread its own nice value and I/O priority, so only this pool's thread is lowered.
class BackgroundPool : public QThreadPool {
public:
    BackgroundPool() { setMaxThreadCount(1); }
};

QThreadPool &backgroundPool()
{
    static BackgroundPool pool;
    return pool;
}

void lowerThisThread()
{
#ifdef Q_OS_LINUX
    ::setpriority(PRIO_PROCESS, ::gettid(), 19);
    constexpr int WhoProcess = 1, ClassBestEffort = 2, ClassShift = 13, Lowest = 7;
    ::syscall(SYS_ioprio_set, WhoProcess, 0, (ClassBestEffort << ClassShift) | Lowest);
#endif
}

// Input to any window of the application, from its construction on.
class InputWatch : public QObject {
public:
    InputWatch()
    {
        m_last.start();
        if (QCoreApplication *app = QCoreApplication::instance())
            app->installEventFilter(this);
    }
    std::chrono::milliseconds quietFor() const { return std::chrono::milliseconds(m_last.elapsed()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
            m_last.restart();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer m_last;
};

// The worker-thread jobs, started by plain functions, not lambdas inside an await (coroutine rules,
// docs/dev/architecture.md).
QFuture<BackupResult> startBackup(const QString &dataDir, const QString &target, const QDateTime &now, bool prune,
                                  bool background)
{
    QThreadPool *pool = background ? &backgroundPool() : QThreadPool::globalInstance();
    return QtConcurrent::run(pool, [dataDir, target, now, prune, background] {
        if (background)
            lowerThisThread();
        BackupResult r;
        try {
            r.backup = BackupService::createNow(dataDir, target, now);
            if (prune)
                BackupService::pruneNow(target);
        } catch (const StorageError &e) {
            r.error = e.message();
        }
        return r;
    });
}

// The backup extracted beside the data folder, or why it cannot be restored.
struct Extracted {
    QString staging;
    QString problem;
};

QFuture<bool> startUnchangedCheck(const QString &dataDir, const QString &target)
{
    return QtConcurrent::run(&backgroundPool(), [dataDir, target] {
        lowerThisThread();
        return unchangedSinceLastBackup(dataDir, target);
    });
}

QFuture<Extracted> startExtract(const QString &zipPath, const QString &dataDir)
{
    return QtConcurrent::run([zipPath, dataDir] {
        Extracted result;
        try {
            result.staging = BackupService::extractNow(zipPath, dataDir);
        } catch (const StorageError &e) {
            result.problem = e.reason().isEmpty() ? e.message() : e.reason();
        }
        return result;
    });
}

QFuture<QString> startSwap(const QString &staging, const QString &dataDir, const QString &folder)
{
    return QtConcurrent::run([staging, dataDir, folder] {
        QString failure;
        try {
            FolderSwap::swapIn(staging, dataDir);
        } catch (const StorageError &e) {
            failure = e.message();
        }
        BackupService::pruneNow(folder);
        return failure;
    });
}

} // namespace

QString BackupInfo::fileName() const
{
    return QFileInfo(path).fileName();
}

void BackupActivity::begin()
{
    if (m_running++ == 0)
        emit busyChanged();
}

void BackupActivity::end()
{
    if (--m_running == 0)
        emit busyChanged();
}

BackupActivity *BackupService::activity()
{
    static BackupActivity activity;
    return &activity;
}

QString BackupService::defaultFolder(const QString &dataDir)
{
    return QDir::cleanPath(QFileInfo(dataDir).absolutePath() + QStringLiteral("/tallovan-backups"));
}

QCoro::Task<QString> BackupService::folder()
{
    std::optional<QString> chosen;
    try {
        chosen = co_await Preferences::getString(folderKey());
    } catch (const StorageError &e) {
        Console::line(QStringLiteral("Backups go to the default folder: ") + e.message());
    }
    if (chosen && !chosen->trimmed().isEmpty())
        co_return QDir::cleanPath(QDir(*chosen).absolutePath());
    co_return defaultFolder(WindowsFileStorage::baseDirectory());
}

BackupInfo BackupService::createNow(const QString &dataDir, const QString &folder, const QDateTime &now)
{
    if (!QFileInfo(dataDir).isDir())
        throw StorageError(QStringLiteral("Cannot back up %1: it is not a folder").arg(native(dataDir)));
    // A restore replaces the whole data folder: backups kept inside it would go with it.
    const QString realData = QFileInfo(dataDir).canonicalFilePath();
    const QString realFolder = resolvedPath(folder);
    if (realFolder == realData || realFolder.startsWith(realData + QLatin1Char('/')))
        throw StorageError(QStringLiteral("Cannot back up into %1: it is inside the data folder %2, which a restore "
                                          "replaces; set backupFolder in tallovan.conf to a folder outside it")
                               .arg(native(folder), native(dataDir)),
                           QStringLiteral("the backup folder is inside the data folder"));
    if (!FileWriting::makePrivateFolder(folder))
        throw StorageError(QStringLiteral("Cannot create the backup folder %1").arg(native(folder)));
    const QString stamp = now.toString(StampFormat);
    QString path = folder + QStringLiteral("/tallovan-") + stamp + QStringLiteral(".zip");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder + QStringLiteral("/tallovan-%1-%2.zip").arg(stamp).arg(n);

    FolderWriting writing(folder);
    removeStalePartFiles(folder, writing);
    writing.share();
    const QString partial = path + QStringLiteral(".part");
    BackupInfo info;
    quint64 fingerprint = 0;
    // A file deleted between the listing and the writing (a date cleared meanwhile) makes the
    // writing fail; the backup is then made again from a new listing.
    for (int attempt = 1;; ++attempt) {
        info = BackupInfo();
        bool vanished = false;
        try {
            writeArchive(dataDir, partial, info, vanished, fingerprint);
            break;
        } catch (const StorageError &e) {
            QFile::remove(partial);
            if (!vanished || attempt == 3)
                throw StorageError(QStringLiteral("Cannot write the backup %1: %2").arg(native(path), e.message()),
                                   e.message());
        }
    }
    FileWriting::makePrivateFile(partial);
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        throw StorageError(QStringLiteral("Cannot write the backup %1").arg(native(path)));
    }
    // The name on the disk too: an import that follows syncs its own files only at its end.
    if (const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    noteLastBackup(folder, path, fingerprint);
    info.path = path;
    info.created = QDateTime::fromString(stamp, StampFormat);
    return info;
}

QStringList BackupService::pruneNow(const QString &folder, int keep)
{
    QStringList names = QDir(folder).entryList({QStringLiteral("tallovan-*.zip")}, QDir::Files, QDir::Name);
    names.removeIf([](const QString &name) { return !backupName().match(name).hasMatch(); });
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const auto ma = backupName().match(a), mb = backupName().match(b);
        if (ma.captured(1) != mb.captured(1))
            return ma.captured(1) > mb.captured(1);
        return ma.captured(2).toInt() > mb.captured(2).toInt();
    });
    QStringList removed;
    for (qsizetype i = keep; i < names.size(); ++i) {
        const QString path = folder + QLatin1Char('/') + names.at(i);
        if (QFile::remove(path))
            removed << path;
        else
            Console::line(QStringLiteral("Could not remove the old backup ") + native(path));
    }
    return removed;
}

BackupInfo BackupService::inspectNow(const QString &zipPath, bool verify)
{
    BackupInfo info;
    info.path = QDir::cleanPath(QFileInfo(zipPath).absoluteFilePath());
    if (const auto match = backupName().match(info.fileName()); match.hasMatch())
        info.created = QDateTime::fromString(match.captured(1), StampFormat);
    else
        info.created = QFileInfo(zipPath).lastModified();
    try {
        const ZipPtr archive = openForReading(zipPath);
        const QStringList names = checkedNames(archive.get(), zipPath);
        for (const QString &name : names)
            countRecord(info, name);
        if (verify)
            readAll(archive.get(), names, zipPath, nullptr);
    } catch (const StorageError &e) {
        info.problem = e.reason().isEmpty() ? e.message() : e.reason();
    }
    return info;
}

QList<BackupInfo> BackupService::listNow(const QString &folder)
{
    QStringList names = QDir(folder).entryList({QStringLiteral("tallovan-*.zip")}, QDir::Files, QDir::Name);
    QList<BackupInfo> list;
    for (const QString &name : std::as_const(names))
        if (backupName().match(name).hasMatch())
            list << inspectNow(folder + QLatin1Char('/') + name);
    std::sort(list.begin(), list.end(), [](const BackupInfo &a, const BackupInfo &b) {
        return a.created != b.created ? a.created > b.created : a.fileName() > b.fileName();
    });
    return list;
}

QCoro::Task<QList<BackupInfo>> BackupService::list(QString folder)
{
    QFuture<QList<BackupInfo>> listing = QtConcurrent::run(&BackupService::listNow, folder);
    co_return co_await listing;
}

QString BackupService::extractNow(const QString &zipPath, const QString &dataDir)
{
    const ZipPtr archive = openForReading(zipPath);
    const QStringList names = checkedNames(archive.get(), zipPath);
    QStringList unknown;
    for (const QString &name : names)
        if (!excluded(name) && !isKnownEntry(name))
            unknown << name;
    if (!unknown.isEmpty())
        Console::line(QStringLiteral("Left out %1 entries of %2 that are no Tallovan records: %3%4")
                          .arg(unknown.size())
                          .arg(native(zipPath), unknown.mid(0, 5).join(QStringLiteral(", ")),
                               unknown.size() > 5 ? QStringLiteral(", …") : QString()));
    QString staging = FolderSwap::makeStaging(dataDir);
    try {
        readAll(archive.get(), names, zipPath, &staging);
        // Every record must read as its kind before it takes the place of the book.
        for (const QString &name : names) {
            if (excluded(name) || !isKnownEntry(name) || !name.endsWith(QLatin1String(".json"))
                || name.startsWith(QLatin1String("cloud-backup/")))
                continue;
            if (const QString problem = recordProblem(staging + QLatin1Char('/') + name, name); !problem.isEmpty())
                throw StorageError(QStringLiteral("The backup %1 is refused: %2").arg(native(zipPath), problem),
                                   problem);
        }
    } catch (...) {
        QDir(staging).removeRecursively();
        throw;
    }
    return staging;
}

void BackupService::restoreNow(const QString &zipPath, const QString &dataDir)
{
    FolderSwap::swapIn(extractNow(zipPath, dataDir), dataDir);
}

namespace {

// The backup behind backupNow; `prune` off keeps every older backup (one being restored must stay).
QCoro::Task<BackupResult> runBackup(QString reason, bool prune, bool background = false)
{
    const QString dataDir = WindowsFileStorage::baseDirectory();
    const QString target = co_await BackupService::folder();
    const QDateTime now = Clock::instance().now();
    BackupService::activity()->begin();
    QFuture<BackupResult> job = startBackup(dataDir, target, now, prune, background);
    BackupResult result = co_await job;
    BackupService::activity()->end();
    // The zip's buffers were the job's alone.
    Heap::releaseFreedSoon();
    if (result.ok())
        Console::line(QStringLiteral("Backup (%1) written: %2").arg(reason, native(result.backup.path)));
    else
        Console::line(QStringLiteral("Backup (%1) failed: %2").arg(reason, result.error));
    co_return result;
}

} // namespace

QCoro::Task<BackupResult> BackupService::backupNow(QString reason)
{
    co_return co_await runBackup(std::move(reason), true);
}

bool BackupService::isDailyDue(const QString &folder, QDate today)
{
    const QString prefix = QStringLiteral("tallovan-") + today.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-');
    const QStringList names = QDir(folder).entryList({prefix + QStringLiteral("*.zip")}, QDir::Files);
    return std::none_of(names.begin(), names.end(),
                        [](const QString &name) { return backupName().match(name).hasMatch(); });
}

void BackupService::setDailyBackups(bool enabled)
{
    enabledDaily = enabled;
}

QCoro::Task<std::optional<BackupResult>> BackupService::dailyBackupIfDue()
{
    if (!enabledDaily || !WindowsFileStorage::readOnlyReason().isEmpty())
        co_return std::nullopt;
    const QString target = co_await folder();
    if (!isDailyDue(target, Clock::instance().now().date())) {
        // Each start clears what a killed backup left, backup or not.
        FolderWriting writing(target);
        removeStalePartFiles(target, writing);
        co_return std::nullopt;
    }
    QFuture<bool> check = startUnchangedCheck(WindowsFileStorage::baseDirectory(), target);
    const bool unchanged = co_await check;
    if (unchanged) {
        Console::line(QStringLiteral("No daily backup: nothing changed since the last backup"));
        FolderWriting writing(target);
        removeStalePartFiles(target, writing);
        co_return std::nullopt;
    }
    BackupResult result = co_await runBackup(QStringLiteral("daily"), true, true);
    co_return result;
}

QCoro::Task<std::optional<BackupResult>> BackupService::dailyBackupWhenIdle()
{
    if (!enabledDaily)
        co_return std::nullopt;
    const InputWatch input;
    co_await QCoro::sleepFor(dailyDelay);
    for (;;) {
        const std::chrono::milliseconds quiet = input.quietFor();
        if (quiet >= dailyQuiet)
            break;
        co_await QCoro::sleepFor(dailyQuiet - quiet);
    }
    std::optional<BackupResult> result = co_await dailyBackupIfDue();
    co_return result;
}

void BackupService::setDailyTiming(std::chrono::milliseconds delay, std::chrono::milliseconds quiet)
{
    dailyDelay = delay;
    dailyQuiet = quiet;
}

QCoro::Task<QString> BackupService::restore(QString zipPath)
{
    const RestoreResult result = co_await restoreWithResult(std::move(zipPath));
    co_return result.error;
}

QCoro::Task<RestoreResult> BackupService::restoreWithResult(QString zipPath)
{
    if (const QString reason = WindowsFileStorage::readOnlyReason(); !reason.isEmpty())
        co_return RestoreResult{QStringLiteral("Cannot restore: ") + reason, {}};
    const QString dataDir = WindowsFileStorage::baseDirectory();
    // Checked and extracted in one pass beside the data folder, before the current state is backed
    // up: a refused file changes nothing at all.
    activity()->begin();
    QFuture<Extracted> extract = startExtract(zipPath, dataDir);
    const Extracted extracted = co_await extract;
    activity()->end();
    if (!extracted.problem.isEmpty())
        co_return RestoreResult{QStringLiteral("The backup cannot be restored: ") + extracted.problem, {}};
    const BackupResult before = co_await runBackup(QStringLiteral("before restore"), false);
    if (!before.ok()) {
        QDir(extracted.staging).removeRecursively();
        co_return RestoreResult{
            QStringLiteral("Nothing was restored: the current records could not be backed up first (%1)")
                .arg(before.error),
            {}};
    }
    // No save may write into the folder while it is swapped.
    WindowsFileStorage::setReadOnly(QStringLiteral("a backup is being restored"));
    activity()->begin();
    const QString folder = QFileInfo(before.backup.path).absolutePath();
    QFuture<QString> job = startSwap(extracted.staging, dataDir, folder);
    const QString error = co_await job;
    activity()->end();
    WindowsFileStorage::setReadOnly(QString());
    WindowsFileStorage::forgetReadFiles();
    if (error.isEmpty())
        Console::line(QStringLiteral("Restored the backup ") + native(zipPath));
    else
        Console::line(QStringLiteral("Restore failed: ") + error);
    co_return RestoreResult{error, before.backup.path};
}
