#include "core/command_line.h"
#include "core/console.h"
#include "core/fonts.h"
#include "core/heap.h"
#include "core/platform.h"
#include "core/run_to_end.h"
#include "reports/csv_command.h"
#include "reports/report_command.h"
#include "services/auth_controller.h"
#include "services/background_reminders.h"
#include "services/backup_command.h"
#include "services/backup_service.h"
#include "services/cloud/cloud_config.h"
#include "services/cloud/firebase_cloud.h"
#include "services/cloud/google_sign_in.h"
#include "services/csv_exchange.h"
#include "services/early_book_load.h"
#include "services/instance_lock.h"
#include "services/notification_service.h"
#include "services/notifications/desktop_notifications.h"
#include "services/orderly_exit.h"
#include "services/preferences.h"
#include "services/reminder_hooks.h"
#include "services/reminders_only.h"
#include "services/windows_file_storage.h"
#include "ui/preview/pdf_preview_state.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLocalSocket>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <unistd.h>

Q_IMPORT_QML_PLUGIN(TallovanPlugin)

namespace {

// Where the platform gives no frame timing (X11 without a compositor's sync, offscreen), Qt asks
// for the next frame 5 ms after the last: a running animation, even a small busy indicator, then
// has the window drawn some 170 times a second. The next frame waits for the display's frame
// interval instead. Read by Qt at the first frame asked for, so set before any window exists; a
// value in the environment wins.
void paceFramesToTheDisplay()
{
    if (qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal hertz = screen && screen->refreshRate() >= 20 ? screen->refreshRate() : 60;
    // The wait starts when a frame is done, so it is a little under the interval.
    qputenv("QT_QPA_UPDATE_IDLE_TIME", QByteArray::number(std::max(5, int(1000 / hertz) - 2)));
}

// What every window of the application shares: names, the en_US locale, the Material style and
// the font. Called once the QApplication exists; the fonts are loaded by the caller before the
// first text is drawn.
void setUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("Tallovan"));
    QApplication::setOrganizationName(QStringLiteral("Tallovan"));
    QApplication::setApplicationVersion(QStringLiteral(TALLOVAN_VERSION));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QApplication::setFont(QFont(QStringLiteral("Roboto")));
    paceFramesToTheDisplay();
}

// The start-up sequence after the window's first frame; each step is awaited before the next.
QCoro::Task<void> startUp(QPointer<QQmlApplicationEngine> engine)
{
    // The start frame draws no text: the fonts are needed only by the screens.
    Fonts::load();
    // The cloud: a Firebase project when the [cloud] group of tallovan.conf or the environment
    // names one; otherwise Cloud::instance() stays the NoCloud, and every record is local.
    const CloudConfig cloudConfig = CloudConfig::load(Preferences::filePath());
    if (cloudConfig.isConfigured() && cloudConfig.problem().isEmpty()) {
        // Lives as long as the process: screens and the account controller hold on to it.
        auto *firebase = new FirebaseCloud(
            cloudConfig,
            std::make_shared<KeychainTokenStore>(QStringLiteral("firebase-refresh-token/") + cloudConfig.projectId));
        Cloud::setInstance(firebase);
        Console::line(QStringLiteral("Cloud: ") + cloudConfig.description());
    } else if (cloudConfig.isConfigured()) {
        Console::line(QStringLiteral("Cloud: settings refused (%1); records stay local").arg(cloudConfig.problem()));
    } else {
        Console::line(QStringLiteral("Cloud: none configured; records stay local"));
    }
    try {
        co_await NotificationService::initialize();
    } catch (const std::exception &e) {
        // Even the fallback icon failed: start without reminders rather than not at all.
        Console::line(QStringLiteral("Notification service unavailable: ") + QString::fromUtf8(e.what()));
    }
    ReminderHooks::set({&NotificationService::requestPermissions, &NotificationService::areNotificationsEnabled,
                        &NotificationService::scheduleMorningReminder, &NotificationService::scheduleEveningSummary,
                        &NotificationService::rescheduleEveningSummaryFrom});

    co_await WindowsFileStorage::initialize();
    Console::line(QStringLiteral("Windows file storage initialized at ")
                  + QDir::toNativeSeparators(WindowsFileStorage::baseDirectory()));

    // The portrait-only request has no meaning for a desktop window.

    // The application-wide account controller; Google sign-in only with a configured desktop client.
    std::shared_ptr<GoogleAccountFlow> google;
    if (cloudConfig.isConfigured() && cloudConfig.problem().isEmpty() && cloudConfig.hasGoogleClient())
        google = std::make_shared<GoogleDesktopSignIn>(cloudConfig.googleClientId, cloudConfig.googleClientSecret);
    auto *accounts = new AuthController(nullptr, google, qApp);
    AuthController::setInstance(accounts);
    // Not awaited: the screens are built now and wait for the session themselves, so an auth
    // server that does not answer holds no frame. The state is Restoring before this returns.
    accounts->restoreSession();
    Console::line(QStringLiteral("Advertising is not supported on this platform"));
    if (!engine || engine->rootObjects().isEmpty())
        co_return;
    // The window is up with its start frame; now its screens, which need the services above.
    QMetaObject::invokeMethod(engine->rootObjects().constFirst(), "buildScreens");
}

// The window with only its start frame (the screens' types are not loaded yet), shown before the
// services start; the start-up follows its first frame. False when the window could not be made.
bool showWindow(QQmlApplicationEngine &engine, const QString &openScreen, bool showSplash)
{
    engine.setInitialProperties({{QStringLiteral("openScreen"), openScreen},
                                 {QStringLiteral("showSplash"), showSplash},
                                 {QStringLiteral("screensDeferred"), true}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tallovan/MyApp.qml")));
    auto *window
        = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return false;
    QPointer<QQmlApplicationEngine> guarded(&engine);
    // Once, whichever comes first: the first frame, or a window never exposed (minimised, on
    // another desktop) going on after a short while.
    auto started = std::make_shared<bool>(false);
    auto connection = std::make_shared<QMetaObject::Connection>();
    auto start = [guarded, started, connection] {
        QObject::disconnect(*connection);
        if (std::exchange(*started, true))
            return;
        startUp(guarded);
    };
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, qApp, start, Qt::QueuedConnection);
    QTimer::singleShot(1000, qApp, start);
    return true;
}

// One window per data directory: a second start brings the first window to the front and ends;
// a directory that cannot be locked opens read-only. Returns the exit status when this run ends here.
std::optional<int> takeDataDirectory(InstanceLock &lock, const QString &dataDir)
{
    const InstanceLock::Outcome outcome = lock.acquire(dataDir);
    if (outcome == InstanceLock::Outcome::AnotherWindow && lock.activateOther()) {
        Console::line(
            QStringLiteral("Tallovan is already running on this data folder: its window was brought to the front"));
        return 0;
    }
    if (outcome != InstanceLock::Outcome::Owner) {
        Console::line(QStringLiteral("Opening read-only: ") + lock.readOnlyReason());
        WindowsFileStorage::setReadOnly(lock.readOnlyReason());
        Preferences::setReadOnly(lock.readOnlyReason());
    }
    return std::nullopt;
}

// A second start asks this window to come to the front.
void raiseOnActivation(InstanceLock &lock, QQmlApplicationEngine &engine)
{
    QObject::connect(&lock, &InstanceLock::activationRequested, &engine, [&engine] {
        auto *window = qobject_cast<QWindow *>(engine.rootObjects().value(0));
        if (!window)
            return;
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->requestActivate();
        Console::line(QStringLiteral("Brought the window to the front for a second start"));
    });
}

// What the application object is given: the program's name and Qt's own options, nothing of ours.
// Qt keeps the count and the pointers for the application's whole life.
class QtArguments {
public:
    QtArguments(const char *program, const QStringList &options)
    {
        m_words.emplace_back(program);
        for (const QString &option : options)
            m_words.push_back(option.toLocal8Bit());
        for (QByteArray &word : m_words)
            m_pointers.push_back(word.data());
        m_pointers.push_back(nullptr);
        count = int(m_words.size());
    }
    int count = 0;
    char **values() { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_words;
    std::vector<char *> m_pointers;
};

void writeError(const QString &line)
{
    // Written whole: a NUL from a file would end a printf's text there.
    QByteArray bytes = QString(line).replace(QChar(0), QStringLiteral("\\0")).toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// A command's standard output: every write is checked, and its close at the end, so that a full
// disk, /dev/full or a file system that fails at close is told rather than taken for success.
class StandardOutput {
public:
    static void write(const QByteArray &bytes)
    {
        if (s_error != 0)
            return;
        s_wrote = true;
        errno = 0;
        if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
            || std::fflush(stdout) != 0)
            s_error = errno != 0 ? errno : EIO;
    }
    static void line(const QString &text) { write(text.toLocal8Bit() + '\n'); }
    // The command's status, or 1 with "tallovan: write error: ..." on standard error when its
    // output was not all written. The stream stays open (Qt may still write at exit); a close of
    // a copy of its descriptor reports what a close reports (NFS writes back then).
    static int finish(int status)
    {
        errno = 0;
        if (s_error == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout)))
            s_error = errno != 0 ? errno : EIO;
        if (s_error == 0 && s_wrote) {
            const int copy = ::dup(::fileno(stdout));
            if (copy >= 0 && ::close(copy) != 0)
                s_error = errno;
        }
        if (s_error == 0)
            return status;
        writeError(QStringLiteral("tallovan: write error: ") + QString::fromLocal8Bit(std::strerror(s_error)));
        return 1;
    }

private:
    static inline int s_error = 0;
    static inline bool s_wrote = false;
};

void writeStandardOutput(const QByteArray &bytes)
{
    StandardOutput::write(bytes);
}

std::optional<QByteArray> readStandardInput()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// "report ... --preview": the receipt in the preview screen, in a window of its own.
int previewReport(QtArguments &qt, const CommandLine &cl)
{
    QApplication app(qt.count, qt.values()); // the print and save dialogs are widgets
    setUpApplication();
    Fonts::load();
    if (!cl.report.verbose)
        Console::setSink([](const QString &) {});
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Reports::CommandOutput output{
        [](const QString &) {}, writeError,
        [&](Reports::ReportDocument report) {
            auto *state = new PdfPreviewState(std::move(report), &app);
            engine.setInitialProperties({{QStringLiteral("preview"), QVariant::fromValue(state)}});
            engine.loadData(QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallovan
ApplicationWindow {
    id: window
    required property PdfPreviewState preview
    width: 1000; height: 800; visible: true
    title: preview.fileName + " - Tallovan"
    PdfPreviewPage { anchors.fill: parent; preview: window.preview; onCloseRequested: Qt.quit() }
})"));
            if (engine.rootObjects().isEmpty())
                return 1;
            return QApplication::exec();
        }};
    return Reports::runReportCommandNow(cl.report, QDir::currentPath(), output);
}

// Whether this config folder's user turned on the reminders while the window is closed.
bool remindersWhenClosedChosen()
{
    try {
        return runToEnd(Preferences::getBool(BackgroundReminders::preferenceKey())).value_or(false);
    } catch (const std::exception &) {
        return false; // an unreadable file starts nothing
    }
}

// What the timer or autostart entry of the reminders while the window is closed runs.
QCoro::Task<void> startRemindersOnly(RemindersOnly *reminders)
{
    const bool started = co_await reminders->start();
    if (!started)
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// "--reminders-only": no window, no lock of the data directory; it only reads the book.
int remindersOnly(QtArguments &qt, const CommandLine &cl)
{
    QCoreApplication app(qt.count, qt.values());
    QCoreApplication::setApplicationName(QStringLiteral("Tallovan"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tallovan"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString reason = QStringLiteral("the reminders only read the records");
    WindowsFileStorage::setReadOnly(reason);
    Preferences::setReadOnly(reason);
    RemindersOnly reminders(cl.dataDir);
    QObject::connect(&reminders, &RemindersOnly::endRequested, &app, &QCoreApplication::quit);
    OrderlyExit::install();
    startRemindersOnly(&reminders);
    return QCoreApplication::exec();
}

// "--uninstall-reminders": removes the timer or autostart entry, and ends a reminders-only run.
int uninstallReminders(QtArguments &qt, const CommandLine &cl)
{
    QCoreApplication app(qt.count, qt.values());
    try {
        BackgroundReminders background;
        const bool was = background.installed();
        runToEnd(background.uninstall());
        runToEnd(Preferences::remove(BackgroundReminders::preferenceKey()));
        QLocalSocket socket;
        socket.connectToServer(RemindersOnly::serverName(cl.dataDir));
        if (socket.waitForConnected(500)) {
            socket.write(RemindersOnly::endRequest());
            socket.waitForBytesWritten(1000);
        }
        StandardOutput::line(was ? QStringLiteral("Removed the reminders that run while Tallovan is closed")
                                 : QStringLiteral("No reminders for while Tallovan is closed were installed"));
        return StandardOutput::finish(0);
    } catch (const std::exception &e) {
        writeError(QStringLiteral("tallovan: cannot remove the reminders: ") + QString::fromUtf8(e.what()));
        return 1;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    Heap::confineArenas();
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const CommandLine cl = CommandLine::parse(args);
    if (!cl.error.isEmpty()) {
        std::fputs(CommandLine::usageError(cl.error).toLocal8Bit().constData(), stderr);
        return 2;
    }
    if (cl.help) {
        StandardOutput::write(CommandLine::usage().toLocal8Bit());
        return StandardOutput::finish(0);
    }
    if (cl.version) {
        StandardOutput::write(CommandLine::versionText().toLocal8Bit());
        return StandardOutput::finish(0);
    }
    QtArguments qt(argc > 0 ? argv[0] : "tallovan", cl.qtArguments);
    Platform::setCurrent(cl.platform);
    WindowsFileStorage::setBaseDirectory(cl.dataDir);
    Preferences::setConfigDirectory(cl.configDir);
    // Everything a run writes stays under the folders it was given, the notification icon too.
    if (cl.configDir != CommandLine::defaultConfigDir(QProcessEnvironment::systemEnvironment()))
        DesktopNotifications::setDefaultIconDirectory(cl.configDir);
    if (cl.remindersOnly)
        return remindersOnly(qt, cl);
    if (cl.uninstallReminders)
        return uninstallReminders(qt, cl);

    // A report only reads, and runs beside a window that holds the data directory: it must not
    // write there, nor take a window's temporary files for leftovers.
    if (cl.report.kind != ReportCommand::None)
        WindowsFileStorage::setReadOnly(QStringLiteral("a report only reads the records"));
    if (cl.report.kind != ReportCommand::None && cl.report.preview)
        return previewReport(qt, cl);
    if (cl.report.kind != ReportCommand::None) {
        // Reports need fonts, which need a GUI application, but never a window or a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(qt.count, qt.values());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        auto toStderr = [](const QString &line) {
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
            std::fflush(stderr);
        };
        // Standard output carries only the path written, for scripts.
        Console::setSink(cl.report.verbose ? Console::Sink(toStderr) : Console::Sink([](const QString &) {}));
        const Reports::CommandOutput output{StandardOutput::line, toStderr, {}, writeStandardOutput};
        return StandardOutput::finish(Reports::runReportCommandNow(cl.report, QDir::currentPath(), output));
    }

    // An import only adds records, yet a wrong file can add many: the records as they were are
    // zipped first, and an import that cannot keep them aside writes nothing.
    CsvExchange::setBeforeImportWrite(&CsvExchange::backUpBeforeImport);

    if (cl.csv.action != CsvCommand::None) {
        // Export and a dry run only read, beside a window if need be; an import takes the lock.
        if (cl.csv.action == CsvCommand::Export || cl.csv.dryRun)
            WindowsFileStorage::setReadOnly(QStringLiteral("an export only reads the records"));
        QCoreApplication app(qt.count, qt.values());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Console::setSink(cl.report.verbose ? Console::Sink(writeError) : Console::Sink([](const QString &) {}));
        const Reports::CsvOutput output{writeStandardOutput, StandardOutput::line, writeError, readStandardInput};
        return StandardOutput::finish(Reports::runCsvCommandNow(cl.csv, QDir::currentPath(), cl.dataDir, output));
    }
    if (cl.backup.kind != BackupCommand::None) {
        QCoreApplication app(qt.count, qt.values());
        Console::setSink([](const QString &) {});
        const Backups::CommandOutput output{StandardOutput::line, writeError};
        return StandardOutput::finish(Backups::runBackupCommandNow(cl.backup, QDir::currentPath(), output));
    }
    // The window makes the day's backup once its book has loaded.
    BackupService::setDailyBackups(true);

    // Dense controls suit a mouse and keyboard; phones keep the normal size.
    if (!Platform::isMobile() && qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_MATERIAL_VARIANT"))
        qputenv("QT_QUICK_CONTROLS_MATERIAL_VARIANT", "Dense");

    QApplication app(qt.count, qt.values()); // binds the toolkit to the platform
    setUpApplication();
    // A logout or a kill with SIGTERM ends the run as a close does: saved, unlocked, status 0.
    OrderlyExit::install();

    InstanceLock lock;
    if (const auto status = takeDataDirectory(lock, cl.dataDir))
        return *status;
    // The book is read beside the window and the screens, and handed to the main screen when it
    // asks for it; a read-only window reads it the same way. A screen opened over the main screen
    // at start reads the file store at once itself, which only the UI thread may do meanwhile.
    // Started before the QML engine is made: the reading is what a large book waits for.
    if (cl.openScreen.isEmpty())
        EarlyBookLoad::start();
    QQmlApplicationEngine engine;
    raiseOnActivation(lock, engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The window and the task bar show the application's own icon.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icon.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("tallovan"));
    // The window shows the reminders now; a reminders-only run on this directory ends.
    RemindersOnly::askToEnd(cl.dataDir);
    if (!showWindow(engine, cl.openScreen, !cl.noSplash))
        return 1;
    const int status = app.exec();
    // Reminders while the window is closed, when the user turned them on here, start again at once.
    if (lock.readOnlyReason().isEmpty() && remindersWhenClosedChosen())
        BackgroundReminders().resumeAfterWindow({QCoreApplication::applicationFilePath(), cl.dataDir, cl.configDir});
    return status;
}
