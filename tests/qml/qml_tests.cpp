#include "core/console.h"
#include "core/formatting.h"
#include "core/platform.h"
#include "core/run_to_end.h"
#include "core/waits.h"
#include "fakes/fixed_clock.h"
#include "fakes/in_memory_cloud.h"
#include "services/auth_controller.h"
#include "services/background_reminders.h"
#include "services/backup_service.h"
#include "services/preferences.h"
#include "services/reminder_hooks.h"
#include "services/windows_file_storage.h"
#include "ui/preview/pdf_preview_state.h"
#include "ui/sheets/sheet_manager_state.h"
#include "ui/shell/shell_state.h"

#include <QAccessible>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(TallovanPlugin)

constexpr double TestWaitScale = 0.05;

// The Google account flow of the tests: an account whose id token the cloud knows, or a cancel.
class TestGoogleFlow final : public GoogleAccountFlow {
public:
    bool isConfigured() const override { return true; }
    QCoro::Task<std::optional<Account>> signIn() override
    {
        if (idToken.isEmpty())
            co_return std::nullopt;
        co_return Account{QStringLiteral("access"), idToken};
    }
    QCoro::Task<void> signOut() override { co_return; }
    QString idToken; // empty: the user closes the picker
};

// The process's cloud and account controller while the QML tests run: accounts and documents held
// in memory, nobody signed in unless a test signs somebody in.
struct TestAccounts {
    InMemoryCloud cloud;
    std::shared_ptr<TestGoogleFlow> google = std::make_shared<TestGoogleFlow>();
    AuthController *controller = nullptr;
};

TestAccounts &testAccounts()
{
    static TestAccounts accounts;
    return accounts;
}

namespace {

QObject *accessibleAttached(QObject *item)
{
    for (QObject *child : item->children()) {
        if (child->inherits("QQuickAccessibleAttached"))
            return child;
    }
    return nullptr;
}

// What Qt's controls do themselves once a screen reader turns accessibility on: each control takes
// its role, a button's text becomes its name (unless it has one) and its checkable and checked
// states are pushed to the screen reader, a page's, a calendar's or a dialog's title names it.
// The tests' offscreen platform has no accessibility of its own (QAccessible::isActive() stays
// false), so the controls never do it there; this does it for the tree about to be walked.
void activateAccessibility(QQuickItem *item)
{
    QObject *attached = accessibleAttached(item);
    if (attached) {
        const bool unnamed = attached->property("name").toString().isEmpty();
        if (item->inherits("QQuickAbstractButton")) {
            if (unnamed)
                attached->setProperty("name", item->property("text"));
            attached->setProperty("checkable", item->property("checkable"));
            attached->setProperty("checked", item->property("checked"));
        } else if (unnamed && item->inherits("QQuickPopupItem") && item->parent()) {
            attached->setProperty("name", item->parent()->property("title"));
        } else if (unnamed && item->property("title").userType() == QMetaType::QString) {
            attached->setProperty("name", item->property("title"));
        }
    }
    for (QQuickItem *child : item->childItems())
        activateAccessibility(child);
}

} // namespace

// What a screen reader would stumble over in the accessibility tree of `root`'s window (or of the
// window `root` is): a focusable or actionable node without a name, a node that toggles without a
// checked state, a group of radio buttons none of which is checked, a text field without a label.
// Hidden nodes and their subtrees are skipped. Accessibility is turned on first, as a screen
// reader starting would.
QStringList accessibilityProblems(QObject *root)
{
    QObject *top = root;
    if (auto *item = qobject_cast<QQuickItem *>(root); item && item->window())
        top = item->window();
    QAccessible::setActive(true);
    if (auto *window = qobject_cast<QQuickWindow *>(top))
        activateAccessibility(window->contentItem());
    QStringList problems;
    const auto walk
        = [&problems](const auto &self, QAccessibleInterface *node, const QString &path, int depth) -> void {
        if (!node || !node->isValid() || depth > 200)
            return;
        const QAccessible::State state = node->state();
        if (state.invisible)
            return;
        const QAccessible::Role role = node->role();
        const QObject *object = node->object();
        QString where = path;
        if (object && !object->objectName().isEmpty())
            where += QLatin1Char('/') + object->objectName();
        else if (object)
            where += QLatin1Char('/')
                + QString::fromLatin1(object->metaObject()->className()).section(QLatin1Char('_'), 0, 0);
        const QString name = node->text(QAccessible::Name).trimmed();
        QStringList actions;
        if (QAccessibleActionInterface *action = node->actionInterface())
            actions = action->actionNames();
        actions.removeAll(QAccessibleActionInterface::setFocusAction());
        // A scroll bar's orientation is its name for every screen reader.
        const bool scrollBar = role == QAccessible::ScrollBar;
        // Qt withholds a password field's name (it would be read out with the field), so its
        // caption is its description.
        const bool namedPassword = state.passwordEdit && !node->text(QAccessible::Description).trimmed().isEmpty();
        if (role == QAccessible::EditableText && name.isEmpty() && !namedPassword)
            problems << QStringLiteral("text field without a label at %1").arg(where);
        else if (!scrollBar && !namedPassword && (state.focusable || !actions.isEmpty()) && name.isEmpty())
            problems << QStringLiteral("no name: role %1 at %2").arg(int(role)).arg(where);
        const bool toggles = role == QAccessible::CheckBox || role == QAccessible::RadioButton
            || actions.contains(QAccessibleActionInterface::toggleAction());
        if (toggles && !state.checkable)
            problems << QStringLiteral("no checked state: %1 at %2").arg(name, where);
        int radios = 0;
        int checkedRadios = 0;
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface *child = node->child(i);
            if (child && child->isValid() && !child->state().invisible && child->role() == QAccessible::RadioButton) {
                ++radios;
                checkedRadios += child->state().checked ? 1 : 0;
            }
        }
        if (radios > 0 && checkedRadios == 0)
            problems << QStringLiteral("no checked member in the radio group at %1").arg(where);
        for (int i = 0; i < node->childCount(); ++i)
            self(self, node->child(i), where, depth + 1);
    };
    walk(walk, QAccessible::queryAccessibleInterface(top), QString(), 0);
    return problems;
}

// What QML tests may do to the temporary locations and the reminder hooks.
class TestData : public QObject {
    Q_OBJECT
public:
    explicit TestData(QString dataDir, QString configDir)
        : m_data(std::move(dataDir))
        , m_config(std::move(configDir))
    { }
    // Each test file has an engine and a TestData of its own: a console captured by this one must
    // not outlive it.
    ~TestData() override { Console::setSink({}); }

    // --- accounts (the in-memory cloud) ---
    // An e-mail account, not signed in; returns its uid. An empty name: the account has none.
    Q_INVOKABLE QString addAccount(const QString &email, const QString &password, const QString &name)
    {
        return cloud().addAccount(email, password, name.isEmpty() ? std::nullopt : std::optional(name)).uid;
    }
    // Signs an account in as a restart with a kept session would find it.
    Q_INVOKABLE void signInNow(const QString &email, const QString &password)
    {
        [](QString email, QString password) -> QCoro::Task<void> {
            co_await testAccounts().cloud.auth().signInWithEmail(email, password);
        }(email, password);
    }
    Q_INVOKABLE void signOutNow() { cloud().signOutNow(); }
    // The session a restart finds kept for this account ("": none), how its restore answers, and
    // the restore that start-up runs.
    Q_INVOKABLE void keepSession(const QString &uid)
    {
        cloud().keepSession(uid.isEmpty() ? std::nullopt : std::optional(uid));
    }
    Q_INVOKABLE QString keptSession() const { return cloud().keptSession().value_or(QString()); }
    Q_INVOKABLE void failRestore(const QString &code, const QString &message)
    {
        cloud().failCall(InMemoryCloud::Call::RestoreSession, CloudError(code, message));
    }
    Q_INVOKABLE void holdRestore(bool held) { cloud().holdRestore(held); }
    Q_INVOKABLE void restoreSession() { testAccounts().controller->restoreSession(); }
    Q_INVOKABLE void setSignInTooOld(bool tooOld) { cloud().setSignInTooOld(tooOld); }
    Q_INVOKABLE void setCloudUnreachable(bool unreachable) { cloud().setUnreachable(unreachable); }
    // The next display-name change fails with this code and message.
    Q_INVOKABLE void failNextNameChange(const QString &code, const QString &message)
    {
        cloud().failCall(InMemoryCloud::Call::UpdateDisplayName, CloudError(code, message));
    }
    // The Google account the picker returns; an empty token: the user cancels.
    Q_INVOKABLE void setGoogleAccount(const QString &idToken, const QString &email)
    {
        testAccounts().google->idToken = idToken;
        if (!idToken.isEmpty())
            cloud().addGoogleAccount(idToken, email, QStringLiteral("Gail"));
    }
    // A cloud document as compact JSON ("users/<uid>/entries/dailyItems_2025-03-05"); "" when missing.
    Q_INVOKABLE QString cloudDocument(const QString &path) const
    {
        const auto doc = cloud().document(path.split(QLatin1Char('/')));
        return doc ? QString::fromStdString(doc->dump()) : QString();
    }
    Q_INVOKABLE void putCloudDocument(const QString &path, const QString &json)
    {
        cloud().putDocument(path.split(QLatin1Char('/')), Json::parse(json.toStdString()));
    }
    Q_INVOKABLE int cloudCollectionSize(const QString &path) const
    {
        return int(cloud().collection(path.split(QLatin1Char('/'))).size());
    }
    Q_INVOKABLE int cloudWriteCount() const { return int(cloud().writes().size()); }

    // No stored dates, the first-run showcase and today's message already seen.
    Q_INVOKABLE void reset(const QString &today)
    {
        QDir(m_data + QStringLiteral("/entries")).removeRecursively();
        // As at a new start: the files the last test's run knew are gone without a word.
        WindowsFileStorage::forgetReadFiles();
        WindowsFileStorage::initializeNow();
        QFile conf(m_config + QStringLiteral("/tallovan.conf"));
        conf.open(QIODevice::WriteOnly | QIODevice::Truncate);
        conf.write("[General]\nhasShownCreditDebitTutorial_v14=true\nlastSummaryDate=" + today.toLatin1() + "\n");
        conf.close();
        // The store keeps the file it read; within the same second it would not see this rewrite.
        Preferences::setConfigDirectory(m_config);
        ReminderHooks::set({});
    }
    // Saves fail with `reason` (a disk that refuses them); empty lets them through again.
    Q_INVOKABLE void setStoreReadOnly(const QString &reason) { WindowsFileStorage::setReadOnly(reason); }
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
    // A file outside the record folders (a CSV file to import, say); returns its path.
    Q_INVOKABLE QString writeOtherFile(const QString &name, const QString &content)
    {
        QDir().mkpath(m_data + QStringLiteral("/other"));
        QString path = m_data + QStringLiteral("/other/") + name;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(content.toUtf8());
        return path;
    }
    Q_INVOKABLE QString otherFilePath(const QString &name) const
    {
        QDir().mkpath(m_data + QStringLiteral("/other"));
        return m_data + QStringLiteral("/other/") + name;
    }
    Q_INVOKABLE QString readOtherFile(const QString &name) const
    {
        QFile file(m_data + QStringLiteral("/other/") + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    Q_INVOKABLE void setReceiptWaitMs(int ms) { SheetManagerState::setLoaderWaitMs(ms); }
    // The factor of the screens' fixed waits; a test of what happens during one takes them whole.
    Q_INVOKABLE void setWaitScale(double factor) { Waits::setScale(factor > 0 ? factor : TestWaitScale); }

    // The shell: the platform profile, lines added to tallovan.conf (a [cloud] or [links] group),
    // a signed-in user of the in-memory cloud, and the desktop's URL handler.
    Q_INVOKABLE void setPlatform(const QString &name)
    {
        Platform::setCurrent(Platform::fromName(name).value_or(PlatformProfile::Desktop));
    }
    Q_INVOKABLE void appendConf(const QString &text)
    {
        QFile conf(m_config + QStringLiteral("/tallovan.conf"));
        conf.open(QIODevice::WriteOnly | QIODevice::Append);
        conf.write(text.toUtf8());
        conf.close();
        Preferences::setConfigDirectory(m_config);
    }
    Q_INVOKABLE void useCloud(bool on) { Cloud::setInstance(on ? &m_cloud : nullptr); }
    Q_INVOKABLE void signIn(const QString &name, const QString &email, const QString &photoUrl = QString())
    {
        CloudUser user;
        user.uid = QStringLiteral("u1");
        user.email = email;
        if (!name.isEmpty())
            user.displayName = name;
        if (!photoUrl.isEmpty())
            user.photoUrl = photoUrl;
        m_cloud.signInAs(user);
    }
    // A square PNG of one colour in the temporary data folder; returns its file URL.
    Q_INVOKABLE QString writePicture(const QString &name, const QColor &color)
    {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(color);
        const QString path = m_data + QLatin1Char('/') + name;
        image.save(path, "PNG");
        return QUrl::fromLocalFile(path).toString();
    }
    Q_INVOKABLE void signOut() { m_cloud.signOutNow(); }
    // Addresses handed to the handler, which fails while `fail` is set.
    Q_INVOKABLE void catchLaunches(bool fail)
    {
        m_launched.clear();
        ShellState::setUrlOpener([this, fail](const QUrl &url) {
            m_launched << url.toString();
            return !fail;
        });
    }
    Q_INVOKABLE QStringList launched() const { return m_launched; }
    Q_INVOKABLE void captureConsole()
    {
        m_console.clear();
        Console::setSink([this](const QString &line) { m_console << line; });
    }
    Q_INVOKABLE QStringList consoleLines() const { return m_console; }
    Q_INVOKABLE QStringList accessibilityProblems(QObject *root) const { return ::accessibilityProblems(root); }
    // The desktop finds no program for the files it is asked to open while `fail` is set.
    Q_INVOKABLE void failFileOpens(bool fail)
    {
        PdfPreviewState::setFileOpener(fail ? std::function<bool(const QUrl &)>([](const QUrl &) { return false; })
                                            : std::function<bool(const QUrl &)>());
    }
    // tallovan.conf as a whole: replaced, and read back.
    Q_INVOKABLE void writeConf(const QString &text)
    {
        QFile conf(m_config + QStringLiteral("/tallovan.conf"));
        conf.open(QIODevice::WriteOnly | QIODevice::Truncate);
        conf.write(text.toUtf8());
        conf.close();
        Preferences::setConfigDirectory(m_config);
    }
    Q_INVOKABLE QString confText() const
    {
        QFile conf(m_config + QStringLiteral("/tallovan.conf"));
        return conf.open(QIODevice::ReadOnly) ? QString::fromUtf8(conf.readAll()) : QString();
    }
    // Backups of the data directory as it is now, made at these local times ("2026-03-01T10:15:00"),
    // in a folder of the test's own that tallovan.conf names (call after reset); returns the folder.
    Q_INVOKABLE QString makeBackups(const QStringList &times)
    {
        QString folder = m_config + QStringLiteral("/backups");
        QDir(folder).removeRecursively();
        appendConf(QStringLiteral("backupFolder=") + folder + QLatin1Char('\n'));
        for (const QString &time : times)
            BackupService::createNow(m_data, folder, QDateTime::fromString(time, Qt::ISODate));
        return folder;
    }
    Q_INVOKABLE void writeBackupFile(const QString &name, const QString &content)
    {
        QFile file(m_config + QStringLiteral("/backups/") + name);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(content.toUtf8());
    }
    Q_INVOKABLE QStringList backupFiles() const
    {
        return QDir(m_config + QStringLiteral("/backups"))
            .entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name);
    }
    // Whether the drawer's switch left a timer or autostart entry in the tests' config home.
    Q_INVOKABLE bool remindersEntryInstalled() const { return BackgroundReminders().installed(); }
    Q_INVOKABLE void resetShell()
    {
        Platform::setCurrent(PlatformProfile::Desktop);
        Cloud::setInstance(nullptr);
        m_cloud.signOutNow();
        ShellState::setUrlOpener({});
        Console::setSink({});
        runToEnd(BackgroundReminders().uninstall());
    }

private:
    static InMemoryCloud &cloud() { return testAccounts().cloud; }

    QString m_data;
    QString m_config;
    FixedClock m_clock{QDateTime()};
    InMemoryCloud m_cloud;
    QStringList m_launched;
    QStringList m_console;
    QByteArray m_startZone = qEnvironmentVariable("TZ", QStringLiteral("UTC")).toLatin1();
};

// Every QML test runs against fresh locations, never the user's own.
class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        // The screens' fixed waits at a twentieth: the tests depend on their order, not their length.
        Waits::setScale(TestWaitScale);
        WindowsFileStorage::setBaseDirectory(m_data.path());
        Preferences::setConfigDirectory(m_config.path());
        TestAccounts &accounts = testAccounts();
        Cloud::setInstance(&accounts.cloud);
        accounts.controller = new AuthController(&accounts.cloud, accounts.google, QCoreApplication::instance());
        AuthController::setInstance(accounts.controller);
        // The drawer's reminders switch writes into a config home of the tests, as if no systemd
        // user instance ran: never the user's own, never the real systemctl.
        QProcessEnvironment env;
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_xdgConfig.path());
        BackgroundReminders::setDefaults(env, [](QStringList) -> QCoro::Task<int> { co_return 1; });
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
    QTemporaryDir m_xdgConfig;
};

QUICK_TEST_MAIN_WITH_SETUP(tallovan_qml, Setup)

#include "qml_tests.moc"
