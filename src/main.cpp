#include "controllers/auth_controller.h"
#include "core/command_line.h"
#include "core/console.h"
#include "core/platform.h"
#include "pages/pdf_preview_state.h"
#include "reports/report_command.h"
#include "services/cloud/cloud_config.h"
#include "services/cloud/firebase_cloud.h"
#include "services/notification_service.h"
#include "services/preferences.h"
#include "services/reminder_hooks.h"
#include "services/windows_file_storage.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(TallovanPlugin)

namespace {

void loadEmbeddedFonts()
{
    for (const char *dir : {":/assets/fonts", ":/assets/google_fonts"}) {
        QDirIterator it(QString::fromLatin1(dir), QDir::Files);
        while (it.hasNext())
            QFontDatabase::addApplicationFont(it.next());
    }
}

// What every window of the application shares: names, the en_US locale, the Material style and
// the embedded fonts. Called once the QApplication exists.
void setUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("Tallovan"));
    QApplication::setOrganizationName(QStringLiteral("Tallovan"));
    QApplication::setApplicationVersion(QStringLiteral(TALLOVAN_VERSION));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    loadEmbeddedFonts();
    QApplication::setFont(QFont(QStringLiteral("Roboto")));
}

// The start-up sequence; each step is awaited before the next.
QCoro::Task<void> startUp(QPointer<QQmlApplicationEngine> engine, QString openScreen)
{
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
        co_await firebase->restoreSession();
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
                        &NotificationService::rescheduleEveningNotificationWithTotal});

    co_await WindowsFileStorage::initialize();
    Console::line(QStringLiteral("Windows file storage initialized at ")
                  + QDir::toNativeSeparators(WindowsFileStorage::baseDirectory()));

    // The portrait-only request has no meaning for a desktop window.

    // The application-wide account controller; Google sign-in needs a desktop client, which this
    // build does not offer yet.
    AuthController::setInstance(new AuthController(nullptr, {}, qApp));
    Console::line(QStringLiteral("Advertising is not supported on this platform"));
    if (!engine)
        co_return;
    engine->setInitialProperties({{QStringLiteral("openScreen"), openScreen}});
    engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Tallovan/MyApp.qml")));
    if (engine->rootObjects().isEmpty())
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

void writeError(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// "report ... --preview": the receipt in the preview screen, in a window of its own.
int previewReport(int argc, char *argv[], const CommandLine &cl)
{
    QApplication app(argc, argv); // the print and save dialogs are widgets
    setUpApplication();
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

} // namespace

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const CommandLine cl = CommandLine::parse(args);
    if (!cl.error.isEmpty()) {
        std::fprintf(stderr, "tallovan: %s\n\n%s", qPrintable(cl.error), qPrintable(CommandLine::usage()));
        return 2;
    }
    if (cl.help) {
        std::fputs(qPrintable(CommandLine::usage()), stdout);
        return 0;
    }
    if (cl.version) {
        std::printf("tallovan %s\n", TALLOVAN_VERSION);
        return 0;
    }
    Platform::setCurrent(cl.platform);
    WindowsFileStorage::setBaseDirectory(cl.dataDir);
    Preferences::setConfigDirectory(cl.configDir);

    if (cl.report.kind != ReportCommand::None && cl.report.preview)
        return previewReport(argc, argv, cl);
    if (cl.report.kind != ReportCommand::None) {
        // Reports need fonts, which need a GUI application, but never a window or a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        auto toStderr = [](const QString &line) {
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
            std::fflush(stderr);
        };
        // Standard output carries only the path written, for scripts.
        Console::setSink(cl.report.verbose ? Console::Sink(toStderr) : Console::Sink([](const QString &) {}));
        const Reports::CommandOutput output{[](const QString &path) {
                                                std::printf("%s\n", path.toLocal8Bit().constData());
                                                std::fflush(stdout);
                                            },
                                            toStderr,
                                            {}};
        return Reports::runReportCommandNow(cl.report, QDir::currentPath(), output);
    }

    // Dense controls suit a mouse and keyboard; phones keep the normal size.
    if (!Platform::isMobile() && qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_MATERIAL_VARIANT"))
        qputenv("QT_QUICK_CONTROLS_MATERIAL_VARIANT", "Dense");

    QApplication app(argc, argv); // binds the toolkit to the platform
    setUpApplication();

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    startUp(&engine, cl.openScreen);
    return app.exec();
}
