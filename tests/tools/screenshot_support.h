#pragma once

#include "core/console.h"
#include "core/fonts.h"
#include "core/formatting.h"
#include "services/preferences.h"
#include "services/windows_file_storage.h"

#include <QApplication>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

// What the screenshot tools share: the application's look, waiting for frames, and fresh data and
// config folders with the theme chosen and the first-run messages already seen.
namespace Screenshots {

inline void setUpLook()
{
    QQuickStyle::setStyle("Material");
    Fonts::load();
    QApplication::setFont(QFont("Roboto"));
    Console::setSink([](const QString &) {});
}

// A stand-in for an uploaded photo: initials on a soft gradient, square to its corners. Returns its
// file URL.
inline QString writePicture(const QString &dir, const QString &initials)
{
    QImage image(256, 256, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 256, 256);
    g.setColorAt(0, QColor(0xFF8A65));
    g.setColorAt(1, QColor(0xF4511E));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::white);
    QFont font(QStringLiteral("Roboto"));
    font.setPixelSize(110);
    font.setBold(true);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, initials);
    p.end();
    const QString path = dir + QLatin1Char('/') + initials + QStringLiteral(".png");
    image.save(path);
    return QUrl::fromLocalFile(path).toString();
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
