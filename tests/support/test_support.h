/*
 * Helpers that let plain test code run coroutines and that swap process-wide state for the length
 * of a scope. The console sink, the storage and preferences directories and the time zone are each
 * set in a constructor and set again in the destructor. The sink and the directories go back to
 * empty values, not to the previous ones, so two objects of the same class should not overlap.
 */
#pragma once

#include "core/console.h"
#include "core/formatting.h"
#include "core/run_to_end.h"
#include "fakes/fixed_clock.h"
#include "services/preferences.h"
#include "services/windows_file_storage.h"

#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <type_traits>

template<typename T>
T run(QCoro::Task<T> &&task)
{
    // A named rvalue reference is an lvalue, so the task has to be moved on explicitly.
    return runToEnd(std::move(task));
}

// Collects console lines for the lifetime of the object.
class ConsoleCapture {
public:
    ConsoleCapture()
    {
        // The sink keeps a pointer to this object, which therefore has to stay where it is until
        // the destructor clears the sink.
        Console::setSink([this](const QString &line) { lines << line; });
    }
    ~ConsoleCapture() { Console::setSink({}); }
    // Compares whole lines; use matching() when only the start is known.
    bool contains(const QString &line) const { return lines.contains(line); }
    QStringList matching(const QString &prefix) const
    {
        QStringList out;
        for (const auto &l : lines)
            if (l.startsWith(prefix))
                out << l;
        return out;
    }
    QStringList lines;
};

// Fresh data and config directories that the storage and the preferences use.
class TempLocations {
public:
    TempLocations()
    {
        WindowsFileStorage::setBaseDirectory(data.path() + QStringLiteral("/tallovan"));
        Preferences::setConfigDirectory(config.path());
    }
    ~TempLocations()
    {
        WindowsFileStorage::setBaseDirectory(QString());
        Preferences::setConfigDirectory(QString());
    }
    QString dataDir() const { return WindowsFileStorage::baseDirectory(); }
    QString path(const QString &relative) const { return dataDir() + QLatin1Char('/') + relative; }

    // Members are destroyed after the destructor's body, so the folders are deleted only once the
    // paths no longer point at them.
    QTemporaryDir data;
    QTemporaryDir config;
};

// Pins the process's local time zone for a scope.
class ZoneGuard {
public:
    explicit ZoneGuard(const QByteArray &zone)
        : m_previous(qgetenv("TZ"))
    {
        Formatting::setTimeZone(zone);
    }
    // An unset TZ and an empty one both read as empty, and both end as UTC.
    ~ZoneGuard() { Formatting::setTimeZone(m_previous.isEmpty() ? QByteArray("UTC") : m_previous); }

private:
    QByteArray m_previous;
};

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that can't be opened gives the same empty result as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // On failure this returns from writeFile only; the calling test records the failure and runs
    // on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

inline QByteArray fixture(const QString &relative)
{
    return readFile(QStringLiteral(TALLOVAN_FIXTURES_DIR "/") + relative);
}
