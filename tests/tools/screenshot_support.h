#pragma once

#include "core/console.h"
#include "core/formatting.h"
#include "services/preferences.h"
#include "services/windows_file_storage.h"

#include <QApplication>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

// What the screenshot tools share: the application's look, waiting for frames, and fresh data and
// config folders with the theme chosen and the first-run messages already seen.
namespace Screenshots {

inline void setUpLook()
{
    QQuickStyle::setStyle("Material");
    for (const char *dir : {":/assets/fonts", ":/assets/google_fonts"}) {
        QDirIterator it(QString::fromLatin1(dir), QDir::Files);
        while (it.hasNext())
            QFontDatabase::addApplicationFont(it.next());
    }
    QApplication::setFont(QFont("Roboto"));
    Console::setSink([](const QString &) {});
}

inline void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline void useLocations(const QTemporaryDir &data, const QTemporaryDir &config, bool dark)
{
    WindowsFileStorage::setBaseDirectory(data.path());
    Preferences::setConfigDirectory(config.path());
    QFile conf(config.path() + "/tallovan.conf");
    conf.open(QIODevice::WriteOnly);
    conf.write(QByteArray("[General]\nthemeMode=") + (dark ? "2" : "1")
               + "\nhasShownCreditDebitTutorial_v14=true\nlastSummaryDate="
               + Formatting::date(QDate::currentDate(), Formatting::DateKey).toLatin1() + "\n");
}

// The application's window made by `engine`, at this size; null when it could not be made.
inline QQuickWindow *openApp(QQmlApplicationEngine &engine, QSize size, const QVariantMap &properties = {})
{
    engine.addImportPath("qrc:/qt/qml");
    if (!properties.isEmpty())
        engine.setInitialProperties(properties);
    engine.load(QUrl("qrc:/qt/qml/Tallovan/MyApp.qml"));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (window)
        window->resize(size);
    return window;
}

} // namespace Screenshots
