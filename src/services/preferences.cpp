#include "services/preferences.h"

#include "core/storage_error.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <memory>

namespace {

struct Store {
    QString path;
    std::unique_ptr<QSettings> settings;
    bool unreadable = false; // the file is there but could not be read (not a file, no access, broken)
};

Store &store()
{
    static Store s;
    return s;
}

QSettings &settings()
{
    Store &s = store();
    if (!s.settings) {
        if (s.path.isEmpty())
            throw StorageError(QStringLiteral("the preferences store has no config directory"));
        s.settings = std::make_unique<QSettings>(s.path, QSettings::IniFormat);
        const QFileInfo info(s.path);
        s.unreadable
            = s.settings->status() != QSettings::NoError || (info.exists() && (!info.isFile() || !info.isReadable()));
    }
    return *s.settings;
}

std::optional<QVariant> read(const QString &key)
{
    QSettings &s = settings();
    // Reading such a file as empty would look like a first start.
    if (store().unreadable)
        throw StorageError(QStringLiteral("cannot read the preferences from %1").arg(store().path));
    if (!s.contains(key))
        return std::nullopt;
    return s.value(key);
}

void write(const QString &key, const QVariant &value)
{
    QSettings &s = settings();
    if (value.isValid())
        s.setValue(key, value);
    else
        s.remove(key);
    s.sync();
    if (s.status() != QSettings::NoError)
        throw StorageError(QStringLiteral("cannot write the preference \"%1\" to %2").arg(key, store().path));
}

} // namespace

void Preferences::setConfigDirectory(const QString &dir)
{
    Store &s = store();
    s.settings.reset();
    s.path = QDir::cleanPath(dir) + QStringLiteral("/tallovan.conf");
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
    const int i = v->toString().trimmed().toInt(&ok);
    co_return ok ? std::optional<int>(i) : std::nullopt;
}

QCoro::Task<std::optional<bool>> Preferences::getBool(QString key)
{
    const auto v = read(key);
    if (!v)
        co_return std::nullopt;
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
    write(key, QVariant());
    co_return;
}

QCoro::Task<QStringList> Preferences::keysWithPrefix(QString prefix)
{
    QStringList keys;
    const QStringList all = settings().allKeys();
    for (const QString &k : all)
        if (k.startsWith(prefix))
            keys << k;
    co_return keys;
}
