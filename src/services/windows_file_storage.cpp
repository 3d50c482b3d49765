#include "services/windows_file_storage.h"

#include "core/clock.h"
#include "core/console.h"
#include "core/file_writing.h"
#include "core/formatting.h"
#include "core/storage_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace {

QString &baseDir()
{
    static QString dir;
    return dir;
}

// Files whose current content this run knows: read successfully, or written by it. Replacing any
// other existing file first keeps a copy of it, so a file that failed to load is never lost.
QSet<QString> &knownFiles()
{
    static QSet<QString> files;
    return files;
}

int &failedLoads(const QString &type)
{
    static QHash<QString, int> counts;
    return counts[WindowsFileStorage::subdirectoryFor(type)];
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

Json decode(const QByteArray &bytes, const QString &path)
{
    Json doc;
    try {
        doc = Json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const Json::exception &e) {
        throw StorageError(QStringLiteral("%1 is not valid JSON: %2").arg(native(path), QString::fromUtf8(e.what())));
    }
    if (!doc.is_object())
        throw StorageError(QStringLiteral("%1 does not hold a JSON object").arg(native(path)));
    return doc;
}

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StorageError(QStringLiteral("cannot read %1: %2").arg(native(path), file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw StorageError(QStringLiteral("cannot read %1: %2").arg(native(path), file.errorString()));
    return bytes;
}

void requireSafeId(const QString &id)
{
    const QString problem = WindowsFileStorage::idProblem(id);
    if (!problem.isEmpty())
        throw StorageError(QStringLiteral("record id \"%1\" cannot be used as a file name: %2").arg(id, problem));
}

// Copies an existing file this run has not read to <file>.bak-<yyyyMMdd-HHmmss> before it is replaced.
void keepBackup(const QString &path)
{
    const QString stamp = Formatting::dateTime(Clock::instance().now(), u"yyyyMMdd-HHmmss");
    QString backup = path + QStringLiteral(".bak-") + stamp;
    for (int n = 2; QFileInfo::exists(backup); ++n)
        backup = path + QStringLiteral(".bak-") + stamp + QStringLiteral("-%1").arg(n);
    if (!QFile::copy(path, backup))
        throw StorageError(QStringLiteral("cannot keep a backup of %1 before replacing it").arg(native(path)));
    Console::line(
        QStringLiteral("Kept the unread file %1 as %2 before replacing it").arg(native(path), native(backup)));
}

} // namespace

void WindowsFileStorage::setBaseDirectory(const QString &dir)
{
    baseDir() = QDir::cleanPath(dir);
    knownFiles().clear();
}

QString WindowsFileStorage::baseDirectory()
{
    return baseDir();
}

void WindowsFileStorage::forgetReadFiles()
{
    knownFiles().clear();
}

int WindowsFileStorage::loadFailures(const QString &type)
{
    return failedLoads(type);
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
    if (!QDir().mkpath(path))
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
            if (!QDir().mkpath(dir))
                throw StorageError(QStringLiteral("cannot create directory %1").arg(native(dir)));
            Console::line(QStringLiteral("Created base directory: ") + native(dir));
        }
        for (const char *name : {"entries", "sheets", "cashbook"})
            _createSubDirectory(QString::fromLatin1(name));
        Console::line(QStringLiteral("Windows file storage initialized at: ") + native(dir));
    } catch (const StorageError &e) {
        Console::line(QStringLiteral("Error initializing Windows file storage: ") + e.message());
    }
}

void WindowsFileStorage::saveNow(const QString &id, const Json &document, const QString &type)
{
    try {
        requireSafeId(id);
        const QString path = filePath(id, type);
        const QByteArray text = documentText(document);
        if (!knownFiles().contains(path) && QFileInfo::exists(path))
            keepBackup(path);
        writeWholeFile(path, text);
        knownFiles().insert(path);
        Console::line(QStringLiteral("Data saved to: ") + native(path));
    } catch (const StorageError &e) {
        Console::line(QStringLiteral("Error saving data to Windows file: ") + e.message());
        throw;
    }
}

std::optional<Json> WindowsFileStorage::loadNow(const QString &id, const QString &type)
{
    try {
        requireSafeId(id);
        const QString path = filePath(id, type);
        if (!QFileInfo::exists(path))
            return std::nullopt;
        try {
            Json doc = decode(readWhole(path), path);
            knownFiles().insert(path);
            return doc;
        } catch (...) {
            knownFiles().remove(path);
            throw;
        }
    } catch (const StorageError &e) {
        ++failedLoads(type);
        Console::line(QStringLiteral("Error loading data from Windows file: ") + e.message());
        return std::nullopt;
    }
}

DocumentMap WindowsFileStorage::loadAllNow(const QString &type)
{
    const QString sub = subdirectoryFor(type);
    const QDir dir(baseDir() + QLatin1Char('/') + sub);
    if (baseDir().isEmpty() || !dir.exists())
        return {};
    try {
        // Sorted by name, so the order never depends on the file system.
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        DocumentMap result;
        result.reserve(size_t(entries.size()));
        QStringList paths;
        for (const QFileInfo &info : entries) {
            const QString path = info.filePath();
            if (!path.endsWith(QLatin1String(".json")))
                continue;
            QString id = info.fileName();
            id.remove(QStringLiteral(".json"));
            result.insert(id, decode(readWhole(path), path));
            paths << path;
        }
        for (const QString &p : std::as_const(paths))
            knownFiles().insert(p);
        Console::line(QStringLiteral("Loaded %1 items from %2").arg(result.size()).arg(sub));
        return result;
    } catch (const StorageError &e) {
        ++failedLoads(type);
        Console::line(QStringLiteral("Error loading all data from Windows files: ") + e.message());
        // Nothing of this folder reached the caller, so none of its files counts as read any more.
        const QString prefix = dir.path() + QLatin1Char('/');
        knownFiles().removeIf([&prefix](const QString &known) { return known.startsWith(prefix); });
        return {};
    }
}

void WindowsFileStorage::deleteNow(const QString &id, const QString &type)
{
    try {
        requireSafeId(id);
        const QString path = filePath(id, type);
        QFile file(path);
        if (!file.exists())
            return;
        if (!file.remove())
            throw StorageError(QStringLiteral("cannot delete %1: %2").arg(native(path), file.errorString()));
        knownFiles().remove(path);
        Console::line(QStringLiteral("Deleted file: ") + native(path));
    } catch (const StorageError &e) {
        Console::line(QStringLiteral("Error deleting Windows file: ") + e.message());
        throw;
    }
}

QCoro::Task<void> WindowsFileStorage::initialize()
{
    initializeNow();
    co_return;
}

QCoro::Task<void> WindowsFileStorage::saveData(QString id, Json document, QString type)
{
    saveNow(id, document, type);
    co_return;
}

QCoro::Task<std::optional<Json>> WindowsFileStorage::loadData(QString id, QString type)
{
    co_return loadNow(id, type);
}

QCoro::Task<DocumentMap> WindowsFileStorage::loadAllData(QString type)
{
    co_return loadAllNow(type);
}

QCoro::Task<void> WindowsFileStorage::deleteData(QString id, QString type)
{
    deleteNow(id, type);
    co_return;
}
