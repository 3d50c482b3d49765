/*
 * Builds PDF content as a tree of widgets that is measured first and painted afterwards. A
 * parent's layout hands the context and the available room down to its children and returns its
 * own size; offsets, line breaks and column widths found on the way stay in the widget, and paint
 * relies on them, so layout has to come first. The functions near the end create the widgets,
 * whose classes stay inside the unnamed namespace. SectionWidget and Table can also be painted in
 * part, as a range of pieces or rows, which lets one box or table run over several pages with its
 * header rows repeated.
 */
#include "reports/pdf/pdf.h"

#include <QFont>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace Pdf {

namespace {

// Text is measured on a device of 72 dots per inch, so one dot is one point, as on the PDF page.
class PointDevice final : public QPaintDevice {
public:
    // With no paint engine the device can only answer metric queries; a QPainter cannot be started
    // on it.
    QPaintEngine *paintEngine() const override { return nullptr; }

protected:
    // The resolution is what text measuring depends on: at 72 dots per inch a 10 point font is 10
    // units high, so sizes need no conversion before painting.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
        case PdmWidthMM:
        case PdmHeight:
        case PdmHeightMM:
            return 1000;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 72;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt asks for the pixel ratio a second time as a scaled integer; the factor alone
            // stands for a ratio of 1, in step with the case above.
            return int(devicePixelRatioFScale());
        }
        return 0;
    }
};

// One shared instance, built on first use and kept until the program ends, so fonts and layouts
// may hold on to the pointer.
const QPaintDevice *pointDevice()
{
    static const PointDevice device;
    return &device;
}

// Offset of a child of the given extent within space, for an alignment.
double offsetFor(Align a, double space, double extent, Direction dir = Direction::LeftToRight)
{
    // A child larger than its space gets no negative offset: it starts at the edge and runs over
    // at the far side.
    const double free = std::max(0.0, space - extent);
    if (a == Align::Center)
        return free / 2;
    // Right-to-left swaps Start and End and leaves Center alone. With space 100 and extent 30,
    // free is 70: Start gives 0 left-to-right and 70 right-to-left, End the reverse, Center 35 in
    // both. Callers that align vertically leave the direction out, so top and bottom are not
    // swapped.
    const bool atEnd = (a == Align::End) != (dir == Direction::RightToLeft);
    return atEnd ? free : 0;
}

// Text in one style, broken into lines by a QTextLayout that is kept between layout and paint. The
// height limit is ignored: a text takes the height its lines need.
class TextWidget final : public Widget {
public:
    TextWidget(QString content, TextStyle style, Align align)
        : m_text(std::move(content))
        , m_style(std::move(style))
        , m_align(align)
    { }

    QSizeF layout(const Context &ctx, double maxWidth, double) override
    {
        const QFont font = fontFor(*ctx.theme);
        // Set before the early return below, since a new theme may change the color while the
        // font, and with it the line breaks, stays the same.
        m_color = m_style.color.value_or(ctx.theme->color);
        // An infinite limit becomes the same finite 1e6 that the first line-up uses, so a text
        // measured without a limit counts as unwrapped.
        const double widest = std::isfinite(maxWidth) ? maxWidth : 1e6;
        // Laid out again (a table's cells are measured, then placed in their column): a text
        // already set on one line keeps that line wherever it still fits.
        if (m_layout && m_unwrapped && font == m_layout->font() && ctx.direction == m_direction
            && m_natural <= widest + FitSlack)
            return m_size;

        // Kept for two uses: the next layout compares against it, and paint aligns the lines by
        // it.
        m_direction = ctx.direction;
        m_layout = std::make_unique<QTextLayout>(m_text, font, const_cast<QPaintDevice *>(pointDevice()));
        QTextOption option;
        option.setTextDirection(ctx.direction == Direction::RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Every line starts at the left; painting aligns each within the text's width, so a text
        // on one line is broken into lines once, at any width.
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        m_layout->setTextOption(option);
        // Keeps the shaped text after the lines are set, so that the second line-up and the
        // drawing need not shape it again.
        m_layout->setCacheEnabled(true);

        // The first pass finds the natural width. Only a text that does not fit is lined up a
        // second time, at the real limit, and that pass replaces both the lines and m_height.
        m_natural = lineUp(1e6);
        // Shrink to the text's own width so that alignment works within it. A width that misses
        // the text's by a rounding error still takes it on one line.
        m_unwrapped = m_natural <= widest + FitSlack;
        // Rounded up to a hundredth of a point, never down, so the box is not narrower than its
        // text: 41.237 becomes 41.24. A wrapped text takes the full limit instead, even where its
        // longest line is shorter, and its lines are aligned within that.
        const double width = m_unwrapped ? std::ceil(m_natural * 100) / 100 : widest;
        if (!m_unwrapped)
            lineUp(width);
        m_size = QSizeF(width, m_height);
        return m_size;
    }

    void paint(QPainter &painter, QPointF at) const override
    {
        if (!m_layout)
            return;
        painter.save();
        painter.setPen(m_color);
        for (int i = 0; i < m_layout->lineCount(); ++i) {
            const QTextLine line = m_layout->lineAt(i);
            // Each line is aligned by its own width, so the short last line of a centered
            // paragraph is centered too. The vertical place comes from the position lineUp gave
            // the line, which draw adds to the point passed in.
            const double x = offsetFor(m_align, m_size.width(), line.naturalTextWidth(), m_direction);
            line.draw(&painter, at + QPointF(x, 0));
        }
        painter.restore();
    }

private:
    // In points. A natural width of 50.03 in a column of 50 still counts as fitting, so a cell put
    // back into a column sized from its own measure does not wrap.
    static constexpr double FitSlack = 0.05;

    // Picks the families in order of preference and returns a font shared by all texts of the same
    // look. An explicit style font wins over the theme's bold or base font.
    QFont fontFor(const Theme &theme) const
    {
        QStringList families;
        const Font primary = m_style.font ? *m_style.font : (m_style.bold ? theme.bold : theme.base);
        // The Latin family goes first only for text without Arabic script and without a font of
        // its own; the primary family still follows it for glyphs the Latin one lacks.
        if (!m_style.font && theme.latin && !hasArabicScript(m_text))
            families << theme.latin->family;
        families << primary.family;
        for (const Font &f : m_style.fallback)
            if (!families.contains(f.family))
                families << f.family;
        for (const Font &f : theme.fallback)
            if (!families.contains(f.family))
                families << f.family;
        const double size = m_style.fontSize.value_or(theme.fontSize);
        const bool arabic = hasArabicScript(m_text);
        // One QFont per style: a copy shares the font engines it has found, where a new QFont
        // would look them up in the font database again for every text.
        thread_local QHash<QString, QFont> fonts;
        // The key has to name everything that is set on the font below. A new property that varies
        // between texts must be added here as well, or texts would get a font cached for another
        // look.
        const QString key = families.join(QLatin1Char('|')) + QLatin1Char('/') + QString::number(size)
            + (m_style.bold ? QLatin1Char('b') : QLatin1Char('n')) + (arabic ? QLatin1Char('a') : QLatin1Char('l'));
        if (auto it = fonts.constFind(key); it != fonts.constEnd())
            return *it;
        QFont font;
        font.setFamilies(families);
        font.setPointSizeF(size);
        font.setWeight(m_style.bold ? QFont::Bold : QFont::Normal);
        // Outlines as designed: hinting would fit glyphs to a pixel grid that a PDF does not have.
        font.setHintingPreference(QFont::PreferNoHinting);
        font.setKerning(true);
        // Qt's PDF writer maps a ligature glyph back to the ligature's own character, so a copied
        // "office" read "oﬃce". Text that needs no shaping (no Arabic script) is set without
        // OpenType features: no ligatures, and no OpenType kerning either, which at these sizes
        // does not show.
        if (!arabic)
            font.setStyleStrategy(QFont::PreferNoShaping);
        // At the measuring device's resolution, which a text layout would otherwise copy it to.
        font = QFont(font, pointDevice());
        fonts.insert(key, font);
        return font;
    }

    // Breaks the text into lines of the given width, stacks them from y = 0 and returns the widest
    // line's natural width. It also sets m_height, so both the lines and the height are those of
    // the latest call.
    double lineUp(double width)
    {
        m_layout->clearLayout();
        m_layout->beginLayout();
        double y = 0, natural = 0;
        for (;;) {
            QTextLine line = m_layout->createLine();
            if (!line.isValid())
                break;
            // The width comes before the height is read: setting it is what fills the line with
            // text, and the height depends on the fonts that text uses.
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
            natural = std::max(natural, double(line.naturalTextWidth()));
        }
        m_layout->endLayout();
        m_height = y;
        return natural;
    }

    QString m_text;
    TextStyle m_style;
    Align m_align;
    QColor m_color;
    std::unique_ptr<QTextLayout> m_layout;
    Direction m_direction = Direction::LeftToRight;
    double m_natural = 0; // the width of the text on one line
    // True if the last layout needed no wrapping; only then may a later layout reuse the lines at
    // another width.
    bool m_unwrapped = false;
    double m_height = 0;
};

// Changes the direction for its subtree only: the child gets a changed copy of the context, and
// siblings keep the original.
class DirectionalWidget final : public Widget {
public:
    DirectionalWidget(Direction d, WidgetPtr child)
        : m_direction(d)
        , m_child(std::move(child))
    { }
    QSizeF layout(const Context &ctx, double maxWidth, double maxHeight) override
    {
        Context inner = ctx;
        inner.direction = m_direction;
        return m_size = m_child->layout(inner, maxWidth, maxHeight);
    }
    void paint(QPainter &painter, QPointF at) const override { m_child->paint(painter, at); }

private:
    Direction m_direction;
    WidgetPtr m_child;
};

class PaddingWidget final : public Widget {
public:
    PaddingWidget(Edges e, WidgetPtr child)
        : m_edges(e)
        , m_child(std::move(child))
    { }
    QSizeF layout(const Context &ctx, double maxWidth, double maxHeight) override
    {
        // The child is offered what the edges leave, never less than zero; an infinite limit stays
        // infinite. The edges are added back in full, so the result can exceed a limit smaller
        // than the edges themselves.
        const QSizeF inner = m_child->layout(ctx, std::max(0.0, maxWidth - m_edges.horizontal()),
                                             std::max(0.0, maxHeight - m_edges.vertical()));
        return m_size = QSizeF(inner.width() + m_edges.horizontal(), inner.height() + m_edges.vertical());
    }
    void paint(QPainter &painter, QPointF at) const override
    {
        m_child->paint(painter, at + QPointF(m_edges.left, m_edges.top));
    }

private:
    Edges m_edges;
    WidgetPtr m_child;
};

class SpacerWidget final : public Widget {
public:
    // The size is fixed here and returned whatever the limits are, so a spacer can be larger than
    // the room offered to it.
    SpacerWidget(double w, double h) { m_size = QSizeF(w, h); }
    QSizeF layout(const Context &, double, double) override { return m_size; }
    void paint(QPainter &, QPointF) const override { }
};

// Takes up the room it is offered and places the child within it. Along an axis without a limit
// there is nothing to fill, so it shrinks to the child and the alignment has no effect there.
class AlignWidget final : public Widget {
public:
    AlignWidget(Align h, Align v, WidgetPtr child)
        : m_h(h)
        , m_v(v)
        , m_child(std::move(child))
    { }
    QSizeF layout(const Context &ctx, double maxWidth, double maxHeight) override
    {
        const QSizeF c = m_child->layout(ctx, maxWidth, maxHeight);
        const double w = std::isfinite(maxWidth) ? maxWidth : c.width();
        // Unlike the width, the height grows past its limit when the child is taller, so that what
        // follows below starts after the child.
        const double h = std::isfinite(maxHeight) ? std::max(maxHeight, c.height()) : c.height();
        m_offset = QPointF(offsetFor(m_h, w, c.width(), ctx.direction), offsetFor(m_v, h, c.height()));
        return m_size = QSizeF(w, h);
    }
    void paint(QPainter &painter, QPointF at) const override { m_child->paint(painter, at + m_offset); }

private:
    Align m_h, m_v;
    WidgetPtr m_child;
    QPointF m_offset;
};

// Fill, border and corners of a box; the stroke runs inside the box, so the box keeps its
// measured extent.
void paintDecoration(QPainter &painter, const QRectF &box, const Decoration &d)
{
    // Without a color the border counts as zero wide, which also keeps the color from being read
    // further down.
    const double bw = d.borderColor ? d.borderWidth : 0;
    // A stroke is centered on its path, so the path moves in by half the border. With a border of
    // 2 on a box 100 wide, the path runs from 1 to 99 and the stroke covers 0 to 2 and 98 to 100.
    const QRectF shape = box.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    QPainterPath path;
    if (d.radius > 0)
        path.addRoundedRect(shape, d.radius, d.radius);
    else
        path.addRect(shape);
    if (d.fill)
        painter.fillPath(path, *d.fill);
    if (bw > 0) {
        // Pen and brush stay changed on return; callers wrap the call in save and restore.
        painter.setPen(QPen(*d.borderColor, bw));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
}

// A decorated box around an optional child, or just a rule along the top edge. The border takes no
// room in layout, so the inner edges have to be wide enough to keep the child clear of it.
class ContainerWidget final : public Widget {
public:
    ContainerWidget(Decoration d, Edges inner, WidgetPtr child, bool fullWidth, bool topRuleOnly = false)
        : m_decoration(d)
        , m_inner(inner)
        , m_child(std::move(child))
        , m_fullWidth(fullWidth)
        , m_topRuleOnly(topRuleOnly)
    { }
    QSizeF layout(const Context &ctx, double maxWidth, double maxHeight) override
    {
        QSizeF inner;
        if (m_child)
            inner = m_child->layout(ctx, std::max(0.0, maxWidth - m_inner.horizontal()),
                                    std::max(0.0, maxHeight - m_inner.vertical()));
        double w = inner.width() + m_inner.horizontal();
        // Filling only ever widens the box, and only under a finite limit; otherwise it stays as
        // wide as its content.
        if (m_fullWidth && std::isfinite(maxWidth))
            w = std::max(w, maxWidth);
        return m_size = QSizeF(w, inner.height() + m_inner.vertical());
    }
    void paint(QPainter &painter, QPointF at) const override
    {
        const QRectF box(at, m_size);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        // In this mode fill, radius and the other three sides are ignored.
        if (m_topRuleOnly) {
            if (m_decoration.borderColor && m_decoration.borderWidth > 0) {
                painter.setPen(QPen(*m_decoration.borderColor, m_decoration.borderWidth, Qt::SolidLine, Qt::FlatCap));
                // Half a width down, so that the rule lies wholly inside the box, just as the full
                // border does.
                const double y = box.top() + m_decoration.borderWidth / 2;
                painter.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
            }
        } else {
            paintDecoration(painter, box, m_decoration);
        }
        // Restored before the child is painted, so the border's pen and the antialiasing hint do
        // not reach it.
        painter.restore();
        if (m_child)
            m_child->paint(painter, at + QPointF(m_inner.left, m_inner.top));
    }

private:
    Decoration m_decoration;
    Edges m_inner;
    WidgetPtr m_child;
    bool m_fullWidth;
    bool m_topRuleOnly;
};

// Lays its children out in a row or a column. Only a row uses the main-axis alignment and the
// tight flag; a column stacks its children from the top at their own heights.
class FlexWidget final : public Widget {
public:
    FlexWidget(Widgets children, bool horizontal, MainAxis main, Align cross, bool tight)
        : m_children(std::move(children))
        , m_horizontal(horizontal)
        , m_main(main)
        , m_cross(cross)
        , m_tight(tight)
    { }

    QSizeF layout(const Context &ctx, double maxWidth, double maxHeight) override
    {
        m_offsets.assign(m_children.size(), QPointF());
        if (!m_horizontal)
            return layoutColumn(ctx, maxWidth, maxHeight);
        double used = 0, height = 0;
        for (auto &c : m_children) {
            // Children are measured in order and each is offered only what the earlier ones left,
            // so a child that fills its room leaves zero for those after it. The height limit is
            // the same for all.
            const QSizeF s = c->layout(ctx, std::max(0.0, maxWidth - used), maxHeight);
            used += s.width();
            height = std::max(height, s.height());
        }
        // A tight row, or one without a width limit, is as wide as its children. Nothing is then
        // left to distribute, and all main-axis settings give the same result.
        const double width = (m_tight || !std::isfinite(maxWidth)) ? used : std::max(used, maxWidth);
        const double free = std::max(0.0, width - used);
        const size_t n = m_children.size();
        double start = 0, gap = 0;
        // With 60 points free and three children, SpaceBetween gives gaps of 30, SpaceAround gaps
        // of 20 with 10 at each end, and SpaceEvenly 15 everywhere.
        switch (m_main) {
        case MainAxis::Start:
            break;
        case MainAxis::End:
            start = free;
            break;
        case MainAxis::Center:
            start = free / 2;
            break;
        case MainAxis::SpaceBetween:
            // The ends touch the edges; a lone child stays at the start, as with Start.
            gap = n > 1 ? free / double(n - 1) : 0;
            break;
        case MainAxis::SpaceAround:
            gap = n ? free / double(n) : 0;
            start = gap / 2;
            break;
        case MainAxis::SpaceEvenly:
            gap = free / double(n + 1);
            start = gap;
            break;
        }
        const bool rtl = ctx.direction == Direction::RightToLeft;
        double x = start;
        for (size_t i = 0; i < n; ++i) {
            const QSizeF s = m_children[i]->size();
            const double y = offsetFor(m_cross, height, s.height());
            // Right-to-left mirrors the finished row, so the first child stands at the right: in a
            // row 100 wide, a child 30 wide at x = 0 lands at 70. Start and gaps need no separate
            // case.
            const double left = rtl ? width - x - s.width() : x;
            m_offsets[i] = QPointF(left, y);
            x += s.width() + gap;
        }
        return m_size = QSizeF(width, height);
    }

    void paint(QPainter &painter, QPointF at) const override
    {
        for (size_t i = 0; i < m_children.size(); ++i)
            m_children[i]->paint(painter, at + m_offsets[i]);
    }

private:
    QSizeF layoutColumn(const Context &ctx, double maxWidth, double maxHeight)
    {
        double width = 0, y = 0;
        for (auto &c : m_children) {
            // Every child may use the full width, while the height left shrinks by those above it.
            const QSizeF s = c->layout(ctx, maxWidth, std::max(0.0, maxHeight - y));
            width = std::max(width, s.width());
            y += s.height();
        }
        // A second pass is needed because the cross alignment depends on the widest child, known
        // only after all are measured.
        y = 0;
        for (size_t i = 0; i < m_children.size(); ++i) {
            const QSizeF s = m_children[i]->size();
            m_offsets[i] = QPointF(offsetFor(m_cross, width, s.width(), ctx.direction), y);
            y += s.height();
        }
        return m_size = QSizeF(width, y);
    }

    Widgets m_children;
    bool m_horizontal;
    MainAxis m_main;
    Align m_cross;
    bool m_tight;
    std::vector<QPointF> m_offsets;
};

// Paints layers over one another in list order, so later ones cover earlier ones. The layers
// without fill set the size; fill layers adapt to it and never enlarge it.
class StackWidget final : public Widget {
public:
    explicit StackWidget(std::vector<Layer> layers)
        : m_layers(std::move(layers))
    { }
    QSizeF layout(const Context &ctx, double maxWidth, double maxHeight) override
    {
        QSizeF size;
        for (auto &l : m_layers) {
            if (l.fill)
                continue;
            QSizeF s = l.child->layout(ctx, maxWidth, maxHeight);
            // A positioned layer counts with its offset, so the stack reaches its far corner: a
            // child 20 by 10 at (5, 5) needs 25 by 15.
            if (l.position)
                s += QSizeF(l.position->x(), l.position->y());
            size = size.expandedTo(s);
        }
        // Runs after the loop above because the final size is needed, wherever in the list the
        // fill layer stands.
        for (auto &l : m_layers)
            if (l.fill)
                l.child->layout(ctx, size.width(), size.height());
        return m_size = size;
    }
    void paint(QPainter &painter, QPointF at) const override
    {
        for (const auto &l : m_layers)
            l.child->paint(painter, at + l.position.value_or(QPointF()));
    }

private:
    std::vector<Layer> m_layers;
};

class ImageWidget final : public Widget {
public:
    ImageWidget(QImage picture, double width, double opacity)
        : m_image(std::move(picture))
        , m_width(width)
        , m_opacity(opacity)
    { }
    QSizeF layout(const Context &, double maxWidth, double maxHeight) override
    {
        // This exit also keeps the division below from meeting the zero width of a null image.
        if (m_image.isNull())
            return m_size = QSizeF();
        const double aspect = double(m_image.height()) / double(m_image.width());
        double w = std::min(m_width, maxWidth);
        double h = w * aspect;
        // The height limit is applied last and shrinks the width with it, which keeps the
        // proportions. A 400 by 200 picture with width 100 and a height limit of 40 first gets 100
        // by 50, then 80 by 40.
        if (h > maxHeight) {
            h = maxHeight;
            w = h / aspect;
        }
        return m_size = QSizeF(w, h);
    }
    void paint(QPainter &painter, QPointF at) const override
    {
        if (m_image.isNull() || m_size.isEmpty())
            return;
        painter.save();
        // Multiplied by the painter's current opacity, so a picture inside something already faded
        // fades further instead of resetting it.
        painter.setOpacity(painter.opacity() * m_opacity);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(at, m_size), m_image);
        painter.restore();
    }

private:
    QImage m_image;
    double m_width;
    double m_opacity;
};

// A decorated column that can be split between pages. Layout flattens the children into a list of
// pieces: a breakable child gives one for each of its own pieces, any other child gives one.
// Whoever paginates asks for heights and breaks by piece index, and paintPieces draws a range as a
// closed box of its own.
class SectionWidget final : public Breakable {
public:
    SectionWidget(Decoration d, Edges inner, Widgets children, Align cross, WidgetPtr background,
                  WidgetPtr continuation)
        : m_decoration(d)
        , m_inner(inner)
        , m_children(std::move(children))
        , m_cross(cross)
        , m_background(std::move(background))
        , m_continuation(std::move(continuation))
    { }

    QSizeF layout(const Context &ctx, double maxWidth, double) override
    {
        // Kept for the background, which is laid out again for each page's part of the box.
        m_theme = ctx.theme ? *ctx.theme : Theme{};
        m_direction = ctx.direction;
        // NOLINTNEXTLINE(bugprone-narrowing-conversions): double to double; clang-tidy 14 misreads the infinity.
        const double innerMax = std::isfinite(maxWidth) ? std::max(0.0, maxWidth - m_inner.horizontal()) : Unbounded;
        // For a text, a table of three rows and another text, the list of child and sub becomes
        // (0, -1), (1, 0), (1, 1), (1, 2), (2, -1).
        m_pieces.clear();
        m_innerWidth = 0;
        double height = 0;
        for (size_t i = 0; i < m_children.size(); ++i) {
            const QSizeF s = m_children[i]->layout(ctx, innerMax);
            m_innerWidth = std::max(m_innerWidth, s.width());
            const auto *b = dynamic_cast<const Breakable *>(m_children[i].get());
            // A breakable child without pieces goes to the other branch and still gets one entry,
            // so every child appears in the list.
            if (b && b->pieceCount() > 0) {
                for (qsizetype k = 0; k < b->pieceCount(); ++k)
                    m_pieces.push_back({i, k, b->pieceHeight(k)});
            } else {
                m_pieces.push_back({i, -1, s.height()});
            }
            height += s.height();
        }
        // Laid out after the loop because it takes the width of the widest child. Its height is
        // left out of the section's size, which describes the box unsplit, where the continuation
        // is not shown.
        if (m_continuation)
            m_continuationHeight = m_continuation->layout(ctx, m_innerWidth).height();
        return m_size = QSizeF(m_innerWidth + m_inner.horizontal(), height + m_inner.vertical());
    }

    void paint(QPainter &painter, QPointF at) const override { paintPieces(painter, at, 0, pieceCount()); }

    qsizetype pieceCount() const override { return qsizetype(m_pieces.size()); }
    double pieceHeight(qsizetype piece) const override { return m_pieces[size_t(piece)].height; }
    // Only inside a table: what stands before or after it stays with its first or last rows.
    Break breakBefore(qsizetype piece) const override
    {
        const Piece &p = m_pieces[size_t(piece)];
        // Reads the piece before, so the caller must not ask about piece 0.
        const Piece &before = m_pieces[size_t(piece - 1)];
        if (p.sub <= 0 || before.child != p.child)
            return Break::Never;
        return breakableChild(p).breakBefore(p.sub);
    }
    // Every fragment is a full box with its own top and bottom edges, so this height is needed
    // again on each page.
    double fragmentExtra() const override { return m_inner.vertical(); }
    // The height added on top of a fragment that starts at this piece: the continuation widget and
    // the table's repeated header rows. It is zero unless the piece lies inside a breakable child,
    // after that child's first piece.
    double continuationHeight(qsizetype piece) const override
    {
        const Piece &p = m_pieces[size_t(piece)];
        if (piece == 0 || p.sub <= 0)
            return 0;
        return (m_continuation ? m_continuationHeight : 0) + breakableChild(p).continuationHeight(p.sub);
    }

    // Paints the pieces from up to but not including to. The height has to add up exactly as
    // pieceHeight, fragmentExtra and continuationHeight report it, or the box would not match the
    // room planned for it.
    void paintPieces(QPainter &painter, QPointF at, qsizetype from, qsizetype to) const override
    {
        const bool continued = continuationHeight(from) > 0;
        double content = continued ? continuationHeight(from) : 0;
        for (qsizetype i = from; i < to; ++i)
            content += m_pieces[size_t(i)].height;
        const QSizeF box(m_size.width(), content + m_inner.vertical());
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        paintDecoration(painter, QRectF(at, box), m_decoration);
        painter.restore();
        const QPointF origin = at + QPointF(m_inner.left, m_inner.top);
        if (m_background) {
            const Context ctx{&m_theme, m_direction};
            // Laid out here and not in layout, as the content height differs from fragment to
            // fragment. The background takes the inner area only and is painted before the
            // content, which covers it.
            m_background->layout(ctx, m_innerWidth, content);
            m_background->paint(painter, origin);
        }
        double y = 0;
        if (continued && m_continuation) {
            m_continuation->paint(
                painter,
                origin + QPointF(offsetFor(m_cross, m_innerWidth, m_continuation->size().width(), m_direction), 0));
            y += m_continuationHeight;
        }
        // The step depends on the piece: a plain child advances by one, a breakable child by the
        // whole run of its pieces in this range.
        for (qsizetype i = from; i < to;) {
            const Piece &p = m_pieces[size_t(i)];
            const Widget &child = *m_children[p.child];
            const QPointF place
                = origin + QPointF(offsetFor(m_cross, m_innerWidth, child.size().width(), m_direction), y);
            if (p.sub < 0) {
                child.paint(painter, place);
                y += p.height;
                ++i;
                continue;
            }
            // The rows of one table on this page are painted as one table, borders and all, with
            // its header rows first when it continues here.
            const Breakable &rows = breakableChild(p);
            // The place was taken before this step on purpose: the child paints its repeated
            // header itself, starting there, and y only has to move past it for whatever follows.
            if (p.sub > 0)
                y += rows.continuationHeight(p.sub);
            qsizetype end = i;
            while (end < to && m_pieces[size_t(end)].child == p.child) {
                y += m_pieces[size_t(end)].height;
                ++end;
            }
            // The range is in the child's own numbering and half open: if the run ends at sub 4,
            // the end passed is 5.
            rows.paintPieces(painter, place, p.sub, m_pieces[size_t(end - 1)].sub + 1);
            i = end;
        }
    }

private:
    struct Piece {
        size_t child;
        qsizetype sub; // the child's own piece, or -1 for a child that is one piece
        double height;
    };
    // The cast is unchecked, so call this only for pieces with sub of 0 or more; layout gives
    // those only to children that passed its dynamic_cast.
    const Breakable &breakableChild(const Piece &p) const
    {
        return static_cast<const Breakable &>(*m_children[p.child]);
    }

    Decoration m_decoration;
    Edges m_inner;
    Widgets m_children;
    Align m_cross;
    WidgetPtr m_background;
    WidgetPtr m_continuation;
    double m_continuationHeight = 0;
    // A copy, not a pointer, so that painting does not depend on the layout context's theme still
    // being there.
    Theme m_theme;
    Direction m_direction = Direction::LeftToRight;
    double m_innerWidth = 0;
    std::vector<Piece> m_pieces;
};

// Measures and paints exactly as its child; its one addition is the flag that asks for it to stay
// with what precedes it.
class KeepWithPreviousWidget final : public Widget {
public:
    explicit KeepWithPreviousWidget(WidgetPtr child)
        : m_child(std::move(child))
    { }
    QSizeF layout(const Context &ctx, double maxWidth, double maxHeight) override
    {
        return m_size = m_child->layout(ctx, maxWidth, maxHeight);
    }
    void paint(QPainter &painter, QPointF at) const override { m_child->paint(painter, at); }
    bool keepsWithPrevious() const override { return true; }

private:
    WidgetPtr m_child;
};

} // namespace

// One character of Arabic script is enough, so mixed text counts as Arabic. Spaces and Western
// digits belong to no single script and do not count; an empty text gives false.
bool hasArabicScript(const QString &text)
{
    for (const QChar c : text)
        if (c.script() == QChar::Script_Arabic)
            return true;
    return false;
}

WidgetPtr text(QString content, TextStyle style, Align align)
{
    return std::make_shared<TextWidget>(std::move(content), std::move(style), align);
}
WidgetPtr directional(Direction direction, WidgetPtr child)
{
    return std::make_shared<DirectionalWidget>(direction, std::move(child));
}
WidgetPtr padding(Edges edges, WidgetPtr child)
{
    return std::make_shared<PaddingWidget>(edges, std::move(child));
}
WidgetPtr spacer(double width, double height)
{
    return std::make_shared<SpacerWidget>(width, height);
}
WidgetPtr align(Align horizontal, WidgetPtr child, Align vertical)
{
    return std::make_shared<AlignWidget>(horizontal, vertical, std::move(child));
}
WidgetPtr center(WidgetPtr child)
{
    return align(Align::Center, std::move(child), Align::Center);
}
WidgetPtr container(Decoration decoration, Edges inner, WidgetPtr child, bool fullWidth)
{
    return std::make_shared<ContainerWidget>(decoration, inner, std::move(child), fullWidth);
}
// Always full width where the width is limited. The rule takes no height of its own, so the top
// inner edge sets the distance to the child.
WidgetPtr topRule(QColor color, double width, Edges inner, WidgetPtr child)
{
    Decoration d;
    d.borderColor = color;
    d.borderWidth = width;
    return std::make_shared<ContainerWidget>(d, inner, std::move(child), true, true);
}
WidgetPtr row(Widgets children, MainAxis main, Align cross, bool tight)
{
    return std::make_shared<FlexWidget>(std::move(children), true, main, cross, tight);
}
// The main-axis and tight arguments are placeholders here, since a column does not read them.
WidgetPtr column(Widgets children, Align cross)
{
    return std::make_shared<FlexWidget>(std::move(children), false, MainAxis::Start, cross, true);
}
WidgetPtr stack(std::vector<Layer> layers)
{
    return std::make_shared<StackWidget>(std::move(layers));
}
WidgetPtr image(QImage picture, double width, double opacity)
{
    return std::make_shared<ImageWidget>(std::move(picture), width, opacity);
}
WidgetPtr section(Decoration decoration, Edges inner, Widgets children, Align cross, WidgetPtr background,
                  WidgetPtr continuation)
{
    return std::make_shared<SectionWidget>(decoration, inner, std::move(children), cross, std::move(background),
                                           std::move(continuation));
}
WidgetPtr keepWithPrevious(WidgetPtr child)
{
    return std::make_shared<KeepWithPreviousWidget>(std::move(child));
}

// ---- Table ----

Table::Table(std::vector<TableRow> rows, std::vector<ColumnWidth> widths, TableBorder border, bool middle,
             int headerRows)
    : m_rows(std::move(rows))
    , m_count(qsizetype(m_rows.size()))
    , m_widths(std::move(widths))
    , m_border(border)
    , m_middle(middle)
    , m_headerRows(headerRows)
{ }

// Rows come from a function on demand, so a long table need not hold all its cells at once. The
// count must be given, as it cannot be taken from a list.
Table::Table(qsizetype rowCount, RowSource rows, std::vector<ColumnWidth> widths, TableBorder border, bool middle,
             int headerRows)
    : m_source(std::move(rows))
    , m_count(rowCount)
    , m_widths(std::move(widths))
    , m_border(border)
    , m_middle(middle)
    , m_headerRows(headerRows)
{ }

std::shared_ptr<Table> table(std::vector<TableRow> rows, std::vector<ColumnWidth> widths, TableBorder border,
                             bool middle, int headerRows)
{
    return std::make_shared<Table>(std::move(rows), std::move(widths), border, middle, headerRows);
}

std::shared_ptr<Table> table(qsizetype rowCount, RowSource rows, std::vector<ColumnWidth> widths, TableBorder border,
                             bool middle, int headerRows)
{
    return std::make_shared<Table>(rowCount, std::move(rows), std::move(widths), border, middle, headerRows);
}

// Gives a stored row directly, or builds it into scratch. In the second case the reference is to
// scratch, so it holds only as long as scratch does, and the next call with the same scratch
// overwrites the row.
const TableRow &Table::rowAt(qsizetype r, TableRow &scratch) const
{
    if (!m_source)
        return m_rows[size_t(r)];
    scratch = m_source(r);
    return scratch;
}

QSizeF Table::layout(const Context &ctx, double maxWidth, double)
{
    m_theme = ctx.theme ? *ctx.theme : Theme{};
    m_direction = ctx.direction;
    const Context own{&m_theme, m_direction};
    // With a row source the columns are those given in the widths, since no row has been seen yet;
    // cells beyond them are neither measured nor painted. Stored rows can add columns, which get
    // an equal share of 1 below.
    size_t columns = m_widths.size();
    TableRow scratch;
    if (!m_source)
        for (const auto &r : m_rows)
            columns = std::max(columns, r.cells.size());
    std::vector<ColumnWidth> widths = m_widths;
    widths.resize(columns, ColumnWidth::share(1));

    // Each row is built and measured once: content-sized columns at their natural width, and
    // again only where its column turns out narrower; the rest once the widths are known.
    const double total = std::isfinite(maxWidth) ? maxWidth : 500;
    m_columns.assign(columns, 0);
    m_heights.assign(size_t(m_count), 0);
    // Flat storage: the cell in row r and column c is at r * columns + c. It stays empty when no
    // column is sized by content.
    std::vector<float> natural; // per row and content-sized column
    bool anyFlex = false, anyContent = false;
    for (const ColumnWidth &w : widths) {
        anyContent = anyContent || w.content;
        anyFlex = anyFlex || !w.content;
    }
    if (anyContent) {
        natural.assign(size_t(m_count) * columns, 0);
        for (qsizetype r = 0; r < m_count; ++r) {
            const TableRow &row = rowAt(r, scratch);
            for (size_t c = 0; c < row.cells.size() && c < columns; ++c) {
                if (!widths[c].content || !row.cells[c])
                    continue;
                const QSizeF s = row.cells[c]->layout(own, Unbounded);
                natural[size_t(r) * columns + c] = float(s.width());
                m_columns[c] = std::max(m_columns[c], s.width());
                m_heights[size_t(r)] = std::max(m_heights[size_t(r)], s.height());
            }
        }
    }
    double contentSum = 0, fixedSum = 0, flexSum = 0;
    for (size_t c = 0; c < columns; ++c) {
        if (!widths[c].content)
            flexSum += widths[c].flex;
        else if (!widths[c].wraps)
            fixedSum += m_columns[c];
        contentSum += widths[c].content ? m_columns[c] : 0;
    }
    // Shared columns divide what the content columns leave. With a total of 500, a content column
    // of 100 and shares of 1 and 3, they get 100 and 300.
    const double left = std::max(0.0, total - contentSum);
    if (flexSum > 0) {
        for (size_t c = 0; c < columns; ++c)
            if (!widths[c].content)
                m_columns[c] = left * widths[c].flex / flexSum;
    } else if (contentSum > total && fixedSum < total && contentSum > fixedSum) {
        // The wrapping columns give up what the others need, in proportion to their own width.
        const double scale = (total - fixedSum) / (contentSum - fixedSum);
        for (size_t c = 0; c < columns; ++c)
            if (widths[c].wraps)
                m_columns[c] *= scale;
    } else if (contentSum > 0) {
        // Content-sized columns share out the rest of the width in proportion (or, when even the
        // ones that never wrap do not fit, all give up width alike).
        const double scale = total / contentSum;
        for (double &w : m_columns)
            w *= scale;
    }

    for (qsizetype r = 0; r < m_count; ++r) {
        // A shared column was not measured in the first pass, so one such column means that every
        // row is visited again.
        bool again = anyFlex;
        // The slack of 0.01 absorbs the rounding of the float store, which would otherwise trigger
        // a needless second layout. Ask only about content columns; the callers test that first,
        // as the store may be empty without them.
        auto narrower = [&](size_t c) { return natural[size_t(r) * columns + c] > m_columns[c] + 0.01; };
        for (size_t c = 0; c < columns && !again; ++c)
            again = widths[c].content && narrower(c);
        if (!again)
            continue;
        // From a row source this is a newly built row without the earlier measurements. The cells
        // left out below already have their height in m_heights, which can only grow here.
        const TableRow &row = rowAt(r, scratch);
        for (size_t c = 0; c < row.cells.size() && c < columns; ++c)
            if (row.cells[c] && (!widths[c].content || narrower(c)))
                m_heights[size_t(r)] = std::max(m_heights[size_t(r)], row.cells[c]->layout(own, m_columns[c]).height());
    }
    return m_size = QSizeF(total, heightOf(0, rowCount()));
}

double Table::heightOf(qsizetype from, qsizetype to) const
{
    double h = 0;
    for (qsizetype r = from; r < to; ++r)
        h += m_heights[size_t(r)];
    return h;
}

// With one header row and eight rows in all, a break before row 1 is ruled out, before 2 and 7 it
// is avoided, and before 3 to 6 it is allowed. The header test comes first and so wins in short
// tables, where the cases overlap.
Breakable::Break Table::breakBefore(qsizetype piece) const
{
    if (piece <= m_headerRows)
        return Break::Never; // the header rows stay with the first data row
    // At least two data rows on each side of a break, where the table has them.
    if (piece == m_headerRows + 1 || piece == m_count - 1)
        return Break::Avoid;
    return Break::Allowed;
}

double Table::continuationHeight(qsizetype piece) const
{
    // The condition has to match the one in paintRows that repeats the header rows; otherwise the
    // reserved height and the painted rows would differ.
    return piece > 0 && piece >= m_headerRows ? heightOf(0, m_headerRows) : 0;
}

void Table::paint(QPainter &painter, QPointF at) const
{
    paintRows(painter, at, 0, rowCount());
}

// Paints the rows from up to but not including to as a table of its own, with a closed border and,
// on a continuation, the header rows first. Fills and cells come before the lines, so no fill
// covers a border.
void Table::paintRows(QPainter &painter, QPointF at, qsizetype from, qsizetype to) const
{
    std::vector<qsizetype> shown;
    if (from > 0 && from >= m_headerRows)
        for (qsizetype r = 0; r < m_headerRows; ++r)
            shown.push_back(r);
    for (qsizetype r = from; r < to; ++r)
        shown.push_back(r);

    const Context ctx{&m_theme, m_direction};
    const double width = m_size.width();
    double y = at.y();
    std::vector<double> rowTops;
    TableRow scratch;
    for (const qsizetype r : shown) {
        const TableRow &row = rowAt(r, scratch);
        const double h = m_heights[size_t(r)];
        if (row.fill)
            painter.fillRect(QRectF(at.x(), y, width, h), *row.fill);
        // Columns run from left to right in either direction; the direction reaches only the
        // cells, through the context.
        double x = at.x();
        for (size_t c = 0; c < row.cells.size() && c < m_columns.size(); ++c) {
            if (row.cells[c]) {
                // Placed within its column (a built row is new; a kept one may have been measured
                // at its natural width only).
                const QSizeF s = row.cells[c]->layout(ctx, m_columns[c]);
                const double dy = m_middle ? (h - s.height()) / 2 : 0;
                row.cells[c]->paint(painter, QPointF(x, y + dy));
            }
            // Advances for an empty cell as well, so the cells after it stay in their columns.
            x += m_columns[c];
        }
        // Absolute positions, collected for the inner lines, which can then be drawn after all
        // fills.
        rowTops.push_back(y);
        y += h;
    }
    const double bottom = y;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    auto line = [&](double w, QPointF a, QPointF b) {
        if (w <= 0)
            return;
        // Lines are centered on the edges, so half of the outer border falls outside the measured
        // size. The square cap extends each end by half a width, which fills the corners where two
        // lines meet.
        painter.setPen(QPen(m_border.color, w, Qt::SolidLine, Qt::SquareCap));
        painter.drawLine(a, b);
    };
    // Starts at 1 because the top of the first row is the outer border's.
    for (size_t i = 1; i < rowTops.size(); ++i)
        line(m_border.innerHorizontal, QPointF(at.x(), rowTops[i]), QPointF(at.x() + width, rowTops[i]));
    double x = at.x();
    // Adding one to c, instead of subtracting one from the unsigned size, keeps the loop from
    // running when there are no columns.
    for (size_t c = 0; c + 1 < m_columns.size(); ++c) {
        x += m_columns[c];
        line(m_border.innerVertical, QPointF(x, at.y()), QPointF(x, bottom));
    }
    line(m_border.outer, QPointF(at.x(), at.y()), QPointF(at.x() + width, at.y()));
    line(m_border.outer, QPointF(at.x(), bottom), QPointF(at.x() + width, bottom));
    line(m_border.outer, QPointF(at.x(), at.y()), QPointF(at.x(), bottom));
    line(m_border.outer, QPointF(at.x() + width, at.y()), QPointF(at.x() + width, bottom));
    painter.restore();
}

} // namespace Pdf
