/*
 * Runs the application against temporary data and config folders and saves grabs of its window as
 * PNG files. Constructing a Session points storage and preferences at its folders and writes a
 * first tallovan.conf. Seeded data and further config lines have to follow that and come before
 * open, which loads the QML. Finding objects and shooting work on the window that open returned,
 * so they need it to have succeeded. The folders are set through static calls, so sessions are
 * meant to run one after another.
 */
#include "screenshot_support.h"

#include "core/formatting.h"
#include "services/preferences.h"
#include "services/windows_file_storage.h"

#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QUrl>

namespace Screenshots {

QString writePicture(const QString &dir, const QString &initials)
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
    // Painting has to be finished before the image is saved.
    p.end();
    const QString path = dir + QLatin1Char('/') + initials + QStringLiteral(".png");
    image.save(path);
    return QUrl::fromLocalFile(path).toString();
}

Session::Session(const Options &options, bool dark)
    : m_options(options)
    , m_dark(dark)
{
    WindowsFileStorage::setBaseDirectory(m_data.path());
    Preferences::setConfigDirectory(m_config.path());
    QFile conf(m_config.path() + "/tallovan.conf");
    conf.open(QIODevice::WriteOnly);
    conf.write(QByteArray("[General]\nthemeMode=") + (dark ? "2" : "1")
               + "\nhasShownCreditDebitTutorial_v14=true\nlastSummaryDate="
               + Formatting::date(QDate::currentDate(), Formatting::DateKey).toLatin1() + "\n");
}

void Session::addToConfig(const QByteArray &lines)
{
    QFile conf(m_config.path() + "/tallovan.conf");
    // Appends, because the constructor's lines must stay. Lines without a group header fall under
    // [General]; a header such as [cloud] starts a new group.
    conf.open(QIODevice::Append);
    conf.write(lines);
}

QQuickWindow *Session::open(QSize size, const QVariantMap &properties, int settleMs)
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath("qrc:/qt/qml");
    if (!properties.isEmpty())
        m_engine->setInitialProperties(properties);
    m_engine->load(QUrl("qrc:/qt/qml/Tallovan/MyApp.qml"));
    // If loading failed there is no root object: value(0) then gives null, the cast passes it on
    // and the caller gets null.
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().value(0));
    if (!m_window)
        return nullptr;
    m_window->resize(size);
    wait(settleMs);
    return m_window;
}

QObject *Session::find(const char *objectName) const
{
    return m_window->findChild<QObject *>(objectName);
}

void Session::shoot(const QString &name) const
{
    m_window->grabWindow().save(m_options.out + QLatin1Char('/') + name + (m_dark ? "-dark" : "-light") + ".png");
}

} // namespace Screenshots
