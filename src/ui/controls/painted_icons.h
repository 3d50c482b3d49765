#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QSvgRenderer>

#include <memory>

// A 24 × 24 SVG path drawn in one colour. Painted rather than a Shape: Qt 6.4's software
// renderer crashes now and then when Shapes come and go, as list delegates do.
class SvgPathIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit SvgPathIcon(QQuickItem *parent = nullptr);
    QString path() const { return m_path; }
    void setPath(const QString &path);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    void paint(QPainter *painter) override;

signals:
    void pathChanged();
    void colorChanged();

private:
    void rebuild();

    QString m_path;
    QColor m_color = Qt::white;
    std::unique_ptr<QSvgRenderer> m_renderer;
};

// The busy indicator's ring: a full-circle sweep from the colour through transparent (at 0.6)
// back to the colour.
class SweepRing : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit SweepRing(QQuickItem *parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    void paint(QPainter *painter) override;

signals:
    void colorChanged();

private:
    QColor m_color = Qt::white;
};
