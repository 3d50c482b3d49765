#include "core/formatting.h"
#include "fakes/fixed_clock.h"
#include "pages/sheet_manager_state.h"
#include "services/preferences.h"
#include "services/reminder_hooks.h"
#include "services/windows_file_storage.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(TallovanPlugin)

// What QML tests may do to the temporary locations and the reminder hooks.
class TestData : public QObject {
    Q_OBJECT
public:
    explicit TestData(QString dataDir, QString configDir)
        : m_data(std::move(dataDir))
        , m_config(std::move(configDir))
    { }
    // No stored dates, the first-run showcase and today's message already seen.
    Q_INVOKABLE void reset(const QString &today)
    {
        QDir(m_data + QStringLiteral("/entries")).removeRecursively();
        // As at a new start: the files the last test's run knew are gone without a word.
        WindowsFileStorage::forgetReadFiles();
        WindowsFileStorage::takeNotices();
        WindowsFileStorage::initializeNow();
        QFile conf(m_config + QStringLiteral("/tallovan.conf"));
        conf.open(QIODevice::WriteOnly | QIODevice::Truncate);
        conf.write("[General]\nhasShownCreditDebitTutorial_v14=true\nlastSummaryDate=" + today.toLatin1() + "\n");
        conf.close();
        // The store keeps the file it read; within the same second it would not see this rewrite.
        Preferences::setConfigDirectory(m_config);
        ReminderHooks::set({});
    }
    Q_INVOKABLE bool entryFileExists(const QString &dateKey) const
    {
        return QFile::exists(m_data + QStringLiteral("/entries/") + dateKey + QStringLiteral(".json"));
    }
    // Puts a file into entries/ as another program would.
    Q_INVOKABLE void writeEntryFile(const QString &name, const QString &content)
    {
        QFile file(m_data + QStringLiteral("/entries/") + name);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(content.toUtf8());
    }
    Q_INVOKABLE QString readEntryFile(const QString &name) const
    {
        QFile file(m_data + QStringLiteral("/entries/") + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The cash book's file: written as another program would, read back, or removed ("" content).
    Q_INVOKABLE void writeCashbookFile(const QString &content)
    {
        QDir().mkpath(m_data + QStringLiteral("/cashbook"));
        QFile file(m_data + QStringLiteral("/cashbook/main.json"));
        if (content.isEmpty()) {
            QDir(m_data + QStringLiteral("/cashbook")).removeRecursively();
            WindowsFileStorage::forgetReadFiles(); // as at a new start
            WindowsFileStorage::takeNotices();
            WindowsFileStorage::initializeNow();
        } else if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(content.toUtf8());
        }
    }
    Q_INVOKABLE QString readCashbookFile() const
    {
        QFile file(m_data + QStringLiteral("/cashbook/main.json"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    Q_INVOKABLE void setNotificationsEnabled(bool enabled)
    {
        ReminderHooks hooks;
        hooks.areNotificationsEnabled = [enabled]() -> QCoro::Task<bool> { co_return enabled; };
        ReminderHooks::set(hooks);
    }

    // Pins "now" to a local date-time ("2026-03-01T10:15:00"); an empty text gives back the system clock.
    Q_INVOKABLE void pinClock(const QString &localIso)
    {
        if (localIso.isEmpty()) {
            Clock::setInstance(nullptr);
            return;
        }
        m_clock.set(QDateTime::fromString(localIso, Qt::ISODate));
        Clock::setInstance(&m_clock);
    }
    // Switches the process's time zone; an empty id gives back the zone the tests started in.
    Q_INVOKABLE void setZone(const QString &ianaId)
    {
        Formatting::setTimeZone(ianaId.isEmpty() ? m_startZone : ianaId.toLatin1());
    }

    // The sheet screen's files and its receipt's loader wait.
    Q_INVOKABLE void resetSheets()
    {
        QDir(m_data + QStringLiteral("/sheets")).removeRecursively();
        WindowsFileStorage::forgetReadFiles(); // as at a new start
        WindowsFileStorage::takeNotices();
        WindowsFileStorage::initializeNow();
    }
    Q_INVOKABLE void writeSheetFile(const QString &name, const QString &content)
    {
        QFile file(m_data + QStringLiteral("/sheets/") + name + QStringLiteral(".json"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(content.toUtf8());
    }
    Q_INVOKABLE QString readSheetFile(const QString &name) const
    {
        QFile file(m_data + QStringLiteral("/sheets/") + name + QStringLiteral(".json"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    Q_INVOKABLE void setReceiptWaitMs(int ms) { SheetManagerState::setLoaderWaitMs(ms); }

private:
    QString m_data;
    QString m_config;
    FixedClock m_clock{QDateTime()};
    QByteArray m_startZone = qEnvironmentVariable("TZ", QStringLiteral("UTC")).toLatin1();
};

// Every QML test runs against fresh locations, never the user's own.
class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        WindowsFileStorage::setBaseDirectory(m_data.path());
        Preferences::setConfigDirectory(m_config.path());
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        auto *data = new TestData(m_data.path(), m_config.path());
        data->setParent(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("testData"), data);
    }

private:
    QTemporaryDir m_data;
    QTemporaryDir m_config;
};

QUICK_TEST_MAIN_WITH_SETUP(tallovan_qml, Setup)

#include "qml_tests.moc"
