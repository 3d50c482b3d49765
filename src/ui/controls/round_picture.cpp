/*
 * Loads a picture from a file, a resource or the network and paints it cut to the ellipse that
 * fills the item. A new source first drops the old picture and any running download; local data is
 * then read at once, other sources through a request. Both ways end in show(), and m_reply marks
 * the one download whose result still counts.
 */
#include "ui/controls/round_picture.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>

namespace {
// A picture larger than this is not a profile picture; it is not read.
constexpr qint64 MaxPictureBytes = qint64(16) * 1024 * 1024;
} // namespace

RoundPicture::RoundPicture(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

// The network manager belongs to the engine, so a running download would outlive the item.
RoundPicture::~RoundPicture()
{
    abortReply();
}

void RoundPicture::abortReply()
{
    if (QNetworkReply *reply = m_reply) {
        // Cleared and disconnected before abort(), which itself sends finished() and would run the
        // handler for a cancelled download.
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void RoundPicture::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    emit sourceChanged();
    // Taken before abortReply(), since each path below needs it to decide whether loadingChanged()
    // is due.
    const bool wasLoading = loading();
    abortReply();
    show(QImage());
    if (source.isEmpty()) {
        if (wasLoading)
            emit loadingChanged();
        return;
    }
    const QString scheme = source.scheme();
    if (source.isLocalFile() || scheme == QLatin1String("qrc") || scheme.isEmpty()) {
        // QFile wants resources with a leading colon: qrc:/a/b.png becomes :/a/b.png. A source
        // without a scheme is used as a path unchanged.
        const QString path = source.isLocalFile() ? source.toLocalFile()
            : scheme == QLatin1String("qrc")      ? QLatin1Char(':') + source.path()
                                                  : source.toString();
        QFile file(path);
        // A missing file has size 0 and then fails to open, so the picture stays empty.
        if (file.size() <= MaxPictureBytes && file.open(QIODevice::ReadOnly))
            show(QImage::fromData(file.readAll()));
        if (wasLoading)
            emit loadingChanged();
        return;
    }
    // The engine's network access, so a test or a proxy setting reaches the picture too.
    QQmlEngine *engine = qmlEngine(this);
    QNetworkAccessManager *network = engine ? engine->networkAccessManager() : nullptr;
    if (!network) {
        if (wasLoading)
            emit loadingChanged();
        return;
    }
    QNetworkRequest request(source);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // A transfer that stalls for 15 seconds ends in finished() with an error, which ends the
    // loading too.
    request.setTransferTimeout(15000);
    QNetworkReply *reply = network->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply != m_reply)
            return;
        m_reply = nullptr;
        reply->deleteLater();
        if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() <= MaxPictureBytes)
            show(QImage::fromData(reply->readAll()));
        emit loadingChanged();
    });
    // When one download replaces another, loading goes on without a break and nothing is
    // signalled.
    if (!wasLoading)
        emit loadingChanged();
}

void RoundPicture::show(QImage image)
{
    const bool was = ready();
    m_image = std::move(image);
    if (was != ready())
        emit readyChanged();
    update();
}

void RoundPicture::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QRectF box = boundingRect();
    QPainterPath circle;
    circle.addEllipse(box);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipPath(circle);
    // Cover the circle: the shorter side fills it, the longer one is cut evenly.
    const QSizeF size = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    // A 200 × 100 picture in a 50 × 50 item scales to 100 × 50 and starts at x = -25, so the clip
    // cuts 25 from each side.
    const QRectF target((box.width() - size.width()) / 2, (box.height() - size.height()) / 2, size.width(),
                        size.height());
    painter->drawImage(target, m_image);
}
