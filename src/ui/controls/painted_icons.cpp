/*
 * Paints two small QML items, an icon from SVG path data and a ring of fading colour. The icon
 * builds its renderer when path or colour changes and only scales it in paint(), while the ring
 * makes its gradient on each paint.
 */
#include "painted_icons.h"

#include <QConicalGradient>
#include <QPainter>

SvgPathIcon::SvgPathIcon(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SvgPathIcon::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    rebuild();
    emit pathChanged();
}

void SvgPathIcon::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    rebuild();
    emit colorChanged();
}

void SvgPathIcon::rebuild()
{
    // With an empty path no renderer is left, so the update below clears the old icon.
    m_renderer.reset();
    if (!m_path.isEmpty()) {
        // The path text comes from our own icon table; quotes cannot occur in path data.
        const QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
                                           "<path d=\"%1\" fill=\"%2\" fill-opacity=\"%3\"/></svg>")
                                .arg(QString(m_path).remove(QLatin1Char('"')), m_color.name(QColor::HexRgb))
                                .arg(m_color.alphaF());
        // The HexRgb name drops alpha, so it travels separately: #80FF0000 becomes fill #ff0000
        // with fill-opacity about 0.5.
        m_renderer = std::make_unique<QSvgRenderer>(svg.toUtf8());
    }
    update();
}

void SvgPathIcon::paint(QPainter *painter)
{
    if (m_renderer && m_renderer->isValid())
        m_renderer->render(painter, QRectF(0, 0, width(), height()));
}

SweepRing::SweepRing(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SweepRing::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged();
}

void SweepRing::paint(QPainter *painter)
{
    const QRectF box(0, 0, width(), height());
    QConicalGradient sweep(box.center(), 0);
    QColor clear = m_color;
    clear.setAlpha(0);
    // Positions run counter-clockwise from three o'clock, so the fade takes 216 degrees and the
    // return 144. Equal colours at 0 and 1 leave no seam.
    sweep.setColorAt(0.0, m_color);
    sweep.setColorAt(0.6, clear);
    sweep.setColorAt(1.0, m_color);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(sweep);
    painter->drawEllipse(box);
}
