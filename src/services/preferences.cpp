/*
 * Keeps preferences in one INI file, with a copy of its values in a store shared by the whole
 * process. Reads go through values(), which loads the file at first use and then answers from
 * memory. Changes go through write(), which rereads the file, lays this run's changes over it and
 * replaces it whole, in text composed here so that QSettings can read it back.
 * setConfigDirectory() has to come first: without a path, reads and writes raise StorageError.
 */
#include "services/preferences.h"

#include "core/console.h"
#include "core/file_writing.h"
#include "core/storage_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>

#include <optional>

namespace {

using Values = QMap<QString, QVariant>;

struct Store {
    QString path;
    std::optional<Values> values; // as this run last read or wrote the file
    QMap<QString, QVariant> own;  // what this run set (an invalid value: removed)
    QString readOnlyReason;
};

Store &store()
{
    static Store s;
    return s;
}

void requirePath()
{
    if (store().path.isEmpty())
        throw StorageError(QStringLiteral("the preferences store has no config directory"));
}

// The file as it is on disk; empty when it is missing. A file that is there but cannot be read
// (not a file, no access, broken) raises: reading it as empty would look like a first start, and
// writing over it would lose it.
Values readFile()
{
    Values values;
    const QFileInfo info(store().path);
    // A link whose target is gone fails exists() but is still a link: it goes on to the check
    // below and raises instead of passing for a first start.
    if (!info.exists() && !info.isSymLink())
        return values;
    const QSettings file(store().path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError || !info.isFile() || !info.isReadable())
        throw StorageError(QStringLiteral("cannot read the preferences from %1").arg(store().path));
    for (const QString &key : file.allKeys())
        values.insert(key, file.value(key));
    return values;
}

// The file is read at the first call; if that raises, nothing is kept and the next call tries
// again. The reference points into the store, so write() changes what it refers to and
// setConfigDirectory() ends it.
Values &values()
{
    requirePath();
    Store &s = store();
    if (!s.values)
        s.values = readFile();
    return *s.values;
}

std::optional<QVariant> read(const QString &key)
{
    const Values &all = values();
    const auto it = all.constFind(key);
    if (it == all.cend())
        return std::nullopt;
    return *it;
}

// QSettings' INI escaping, so that the file reads back the same, by this or an older version.
void appendEscapedKey(const QString &key, QByteArray &out)
{
    // Goes by UTF-16 units: "a/b" becomes "a\b", a space "%20", "ä" (0xe4) "%E4" and "€" (0x20ac)
    // "%U20AC". The padding gives the reader the two digits it takes after "%" and the four after
    // "%U".
    for (const QChar c : key) {
        const char16_t ch = c.unicode();
        if (ch == u'/')
            out += '\\';
        else if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'_'
                 || ch == u'-' || ch == u'.')
            out += char(ch);
        else if (ch <= 0xff)
            out += '%' + QByteArray::number(uint(ch), 16).toUpper().rightJustified(2, '0');
        else
            out += "%U" + QByteArray::number(uint(ch), 16).toUpper().rightJustified(4, '0');
    }
}

// After a \x or \0 escape the reader could take a following digit as part of the number, so hex
// digits are escaped too until another character comes: U+0001 followed by "5g" gives \x1\x35g.
void appendEscapedString(const QString &text, QByteArray &out)
{
    const qsizetype start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    for (const QChar c : text) {
        const char16_t ch = c.unicode();
        // Unquoted, ";" would start a comment for the reader and "," would split the value into a
        // list.
        if (ch == u';' || ch == u',' || ch == u'=')
            needsQuotes = true;
        if (escapeNextIfDigit && QChar(ch).isDigit() && ch < 0x80) {
            out += "\\x" + QByteArray::number(uint(ch), 16);
            continue;
        }
        if (escapeNextIfDigit && ((ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F'))) {
            out += "\\x" + QByteArray::number(uint(ch), 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case u'\0':
            out += "\\0";
            escapeNextIfDigit = true;
            break;
        case u'\a':
            out += "\\a";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        case u'\v':
            out += "\\v";
            break;
        case u'"':
        case u'\\':
            out += '\\';
            out += char(ch);
            break;
        default:
            // QSettings reads a character beyond the 16-bit range only as its two \x halves.
            if (ch <= 0x1f || c.isSurrogate()) {
                out += "\\x" + QByteArray::number(uint(ch), 16);
                escapeNextIfDigit = true;
            } else {
                out += QString(c).toUtf8();
            }
        }
    }
    // Looks from `start` on, since `out` already holds the key and "=". The reader trims blanks
    // around an unquoted value, so a text that begins or ends with one needs the quotes.
    if (needsQuotes || (out.size() > start && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

void appendValue(const QVariant &value, QByteArray &out)
{
    // No setter here stores a list, but QSettings reads an unquoted "a, b" as one, and the rewrite
    // has to give it back as a list.
    if (value.typeId() == QMetaType::QStringList) {
        const QStringList list = value.toStringList();
        if (list.isEmpty())
            out += "@Invalid()";
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                out += ", ";
            appendEscapedString(list[i].startsWith(QLatin1Char('@')) ? QLatin1Char('@') + list[i] : list[i], out);
        }
        return;
    }
    QString text
        = value.typeId() == QMetaType::Bool ? QString::fromLatin1(value.toBool() ? "true" : "false") : value.toString();
    // A leading "@" marks a typed value for the reader; doubled, it stands for itself: "@home" is
    // written as "@@home".
    if (text.startsWith(QLatin1Char('@')))
        text.prepend(QLatin1Char('@'));
    appendEscapedString(text, out);
}

// QMap keeps its keys sorted, so equal values give equal bytes, which the comparison in
// keepHandEdits() relies on.
QByteArray iniText(const Values &all)
{
    QByteArray out = QByteArrayLiteral("[General]\n");
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        appendEscapedKey(it.key(), out);
        out += '=';
        appendValue(it.value(), out);
        out += '\n';
    }
    return out;
}

// The file is rewritten whole from its values: comments, lines the reader could not take and a
// hand-made layout would go. Such a file (`ours`: what the values give) is copied to
// "tallovan.conf.bak" first, once: the rewritten file then reads back as written.
void keepHandEdits(const QByteArray &ours)
{
    const QString path = store().path;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray current = file.readAll();
    file.close();
    if (current == ours)
        return;
    try {
        writeWholeFile(path + QStringLiteral(".bak"), current);
        Console::line(QStringLiteral("Kept %1 as %1.bak before rewriting it: it holds lines the rewrite does not keep")
                          .arg(QDir::toNativeSeparators(path)));
    } catch (const StorageError &e) {
        // Raised out of write() before the original is replaced, so a failed copy leaves the
        // hand-edited file in place.
        throw StorageError(QStringLiteral("cannot keep a copy of %1 before rewriting it: %2").arg(path, e.reason()),
                           e.reason());
    }
}

// Lays everything this run has set over the file, not just `key`. If this run set b=1 and another
// window has since written a=2 and b=5, setting c=3 gives a=2, b=1, c=3.
void write(const QString &key, const QVariant &value)
{
    Store &s = store();
    requirePath();
    if (!s.readOnlyReason.isEmpty())
        throw StorageError(QStringLiteral("cannot write the preference \"%1\": %2").arg(key, s.readOnlyReason),
                           s.readOnlyReason);
    // Another window on another data directory may share the file: what it wrote is kept, and
    // what this run wrote wins.
    QMap<QString, QVariant> own = s.own;
    own.insert(key, value);
    Values next = readFile();
    keepHandEdits(iniText(next));
    for (auto it = own.cbegin(); it != own.cend(); ++it) {
        // A removal stays in `own` as an invalid value, so a key that another window writes back
        // is removed again at the next write.
        if (it.value().isValid())
            next.insert(it.key(), it.value());
        else
            next.remove(it.key());
    }
    FileWriting::makePrivateFolder(QFileInfo(s.path).absolutePath());
    try {
        writeWholeFile(s.path, iniText(next));
    } catch (const StorageError &e) {
        throw StorageError(QStringLiteral("cannot write the preference \"%1\" to %2: %3").arg(key, s.path, e.reason()),
                           e.reason());
    }
    // Taken over only once the file is written: after a failure, reads answer as before and the
    // failed change does not slip in with the next one.
    s.own = std::move(own);
    s.values = std::move(next);
}

} // namespace

// Clears the read-only reason too, so setReadOnly() has to be called after it.
void Preferences::setConfigDirectory(const QString &dir)
{
    Store &s = store();
    s.values.reset();
    s.own.clear();
    s.readOnlyReason.clear();
    s.path = dir.isEmpty() ? QString() : QDir::cleanPath(dir) + QStringLiteral("/tallovan.conf");
    FileWriting::keepPrivateUnder(dir);
}

void Preferences::setReadOnly(const QString &reason)
{
    store().readOnlyReason = reason;
}

QString Preferences::filePath()
{
    return store().path;
}

QCoro::Task<std::optional<int>> Preferences::getInt(QString key)
{
    const auto v = read(key);
    if (!v)
        co_return std::nullopt;
    bool ok = false;
    // The value is text when read from the file and an int when set by this run; toString() evens
    // that out. " 12 " gives 12, while "12.5" and "99999999999" do not parse and read as absent.
    const int i = v->toString().trimmed().toInt(&ok);
    co_return ok ? std::optional<int>(i) : std::nullopt;
}

QCoro::Task<std::optional<bool>> Preferences::getBool(QString key)
{
    const auto v = read(key);
    if (!v)
        co_return std::nullopt;
    // Only the exact words count: "True" or "1" reads as absent.
    const QString text = v->toString();
    if (text == QLatin1String("true"))
        co_return true;
    if (text == QLatin1String("false"))
        co_return false;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> Preferences::getString(QString key)
{
    const auto v = read(key);
    if (!v)
        co_return std::nullopt;
    co_return v->toString();
}

QCoro::Task<void> Preferences::setInt(QString key, int value)
{
    write(key, value);
    co_return;
}

QCoro::Task<void> Preferences::setBool(QString key, bool value)
{
    write(key, value);
    co_return;
}

QCoro::Task<void> Preferences::setString(QString key, QString value)
{
    write(key, value);
    co_return;
}

QCoro::Task<void> Preferences::remove(QString key)
{
    // An invalid QVariant means removal to write(). The file is rewritten even when it does not
    // hold the key.
    write(key, QVariant());
    co_return;
}

QCoro::Task<QStringList> Preferences::keysWithPrefix(QString prefix)
{
    QStringList keys;
    const Values &all = values();
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (it.key().startsWith(prefix))
            keys << it.key();
    co_return keys;
}
