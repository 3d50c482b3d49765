#pragma once

#include <QImage>
#include <QNetworkReply>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QUrl>

// A picture cut to a circle, read from an address: http(s) over the network, or a local file or
// resource. `ready` turns true once an image has been read; while it is false (nothing to show,
// still loading, or failed) the item paints nothing and the screen shows its placeholder.
class RoundPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    explicit RoundPicture(QQuickItem *parent = nullptr);
    ~RoundPicture() override;

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    bool ready() const { return !m_image.isNull(); }
    bool loading() const { return m_reply != nullptr; }
    void paint(QPainter *painter) override;

signals:
    void sourceChanged();
    void readyChanged();
    void loadingChanged();

private:
    void show(QImage image);
    void abortReply();

    QUrl m_source;
    QImage m_image;
    QPointer<QNetworkReply> m_reply;
};
