#include "reports/pdf/pdf.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace Pdf {

namespace {
QString points(double v)
{
    return QString::number(v, 'f', 1);
}
} // namespace

Document::Document() = default;
Document::~Document() = default;

void Document::addPage(MultiPage spec)
{
    Flow flow{std::move(spec), 0};
    const MultiPage &ms = flow.spec;
    const Context ctx{&ms.theme, Direction::LeftToRight};
    const double width = ms.format.width - 2 * ms.margin;
    const double fullHeight = ms.format.height - 2 * ms.margin;
    if (ms.footer) {
        // Every footer has the height of the first; only its page text differs.
        WidgetPtr sample = ms.footer(1, 1);
        if (sample)
            flow.footerHeight = sample->layout(ctx, width).height();
    }
    const double bodyHeight = fullHeight - flow.footerHeight;
    const size_t flowIndex = m_flows.size();

    std::vector<Page> pages;
    pages.push_back(Page{flowIndex, {}});
    double y = 0;
    auto newPage = [&] {
        pages.push_back(Page{flowIndex, {}});
        y = 0;
    };

    const Widgets blocks = ms.build ? ms.build() : Widgets{};
    // The build callback may refer to the caller's locals; it is not kept beyond this call.
    flow.spec.build = nullptr;
    for (const WidgetPtr &block : blocks) {
        if (!block)
            continue;
        const QSizeF size = block->layout(ctx, width);
        auto *breakable = dynamic_cast<Breakable *>(block.get());
        if (!breakable || breakable->pieceCount() == 0) {
            if (size.height() > bodyHeight)
                throw LayoutError(QStringLiteral("A part of %1 points is taller than a page, which holds %2 points")
                                      .arg(points(size.height()), points(bodyHeight))
                                      .toStdString());
            if (y + size.height() > bodyHeight && y > 0)
                newPage();
            pages.back().blocks.push_back({block, QPointF(0, y), std::nullopt});
            y += size.height();
            continue;
        }
        // A breakable block continues piece by piece, breaking only where it allows; the pages it
        // touches are counted against the limit.
        const double extra = breakable->fragmentExtra();
        const qsizetype count = breakable->pieceCount();
        int touched = 1;
        auto nextPage = [&] {
            newPage();
            if (++touched > ms.maxPagesPerBlock)
                throw LayoutError(
                    QStringLiteral("A table would run over more than %1 pages").arg(ms.maxPagesPerBlock).toStdString());
        };
        qsizetype from = 0;
        while (from < count) {
            // The most pieces that fit and end where a break is allowed.
            qsizetype to = from, fits = from;
            double h = 0, fitting = 0;
            while (to < count && y + extra + h + breakable->pieceHeight(to) <= bodyHeight) {
                h += breakable->pieceHeight(to);
                ++to;
                if (to == count || breakable->mayBreakBefore(to)) {
                    fits = to;
                    fitting = h;
                }
            }
            if (fits == from) {
                if (y == 0) {
                    // Even a fresh page cannot take the pieces that must stay together.
                    double together = breakable->pieceHeight(from);
                    for (qsizetype i = from + 1; i < count && !breakable->mayBreakBefore(i); ++i)
                        together += breakable->pieceHeight(i);
                    throw LayoutError(
                        QStringLiteral("A part of %1 points that cannot be split is taller than a page, which holds "
                                       "%2 points")
                            .arg(points(together + extra), points(bodyHeight))
                            .toStdString());
                }
                nextPage();
                continue;
            }
            pages.back().blocks.push_back({block, QPointF(0, y), std::make_pair(from, fits)});
            y += extra + fitting;
            from = fits;
            if (from < count)
                nextPage();
        }
    }
    m_flows.push_back(std::move(flow));
    for (auto &p : pages)
        m_pages.push_back(std::move(p));
}

int Document::pageCount() const
{
    return int(m_pages.size());
}

PageFormat Document::pageFormat(int index) const
{
    return m_flows[m_pages[size_t(index)].flow].spec.format;
}

void Document::paintPage(QPainter &painter, int index) const
{
    const Page &page = m_pages[size_t(index)];
    const Flow &flow = m_flows[page.flow];
    const MultiPage &ms = flow.spec;
    const QPointF origin(ms.margin, ms.margin);
    for (const Placement &p : page.blocks) {
        if (p.pieces)
            static_cast<const Breakable *>(p.block.get())
                ->paintPieces(painter, origin + p.at, p.pieces->first, p.pieces->second);
        else
            p.block->paint(painter, origin + p.at);
    }
    if (ms.footer) {
        // The footer knows the final page count only now, at painting.
        WidgetPtr footer = ms.footer(index + 1, pageCount());
        if (footer) {
            const Context ctx{&ms.theme, Direction::LeftToRight};
            const QSizeF s = footer->layout(ctx, ms.format.width - 2 * ms.margin);
            footer->paint(painter, QPointF(ms.margin, ms.format.height - ms.margin - s.height()));
        }
    }
}

QByteArray Document::save() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Tallovan"));
        writer.setResolution(72);
        const PageFormat first = m_pages.empty() ? PageFormat::a4() : pageFormat(0);
        writer.setPageSize(QPageSize(QSizeF(first.width, first.height), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        QPainter painter(&writer);
        for (int i = 0; i < pageCount(); ++i) {
            if (i > 0) {
                const PageFormat f = pageFormat(i);
                writer.setPageSize(QPageSize(QSizeF(f.width, f.height), QPageSize::Point));
                writer.newPage();
            }
            paintPage(painter, i);
        }
        painter.end();
    }
    return bytes;
}

void Document::print(QPagedPaintDevice &device) const
{
    QPainter painter(&device);
    const double dpiX = device.logicalDpiX(), dpiY = device.logicalDpiY();
    for (int i = 0; i < pageCount(); ++i) {
        if (i > 0)
            device.newPage();
        const PageFormat f = pageFormat(i);
        // The page as the device sees it, in points; the report keeps its own layout and is fitted.
        const QRectF target(0, 0, device.width() * 72.0 / dpiX, device.height() * 72.0 / dpiY);
        const double scale = std::min(target.width() / f.width, target.height() / f.height);
        painter.save();
        painter.scale(dpiX / 72.0, dpiY / 72.0);
        painter.translate((target.width() - f.width * scale) / 2, (target.height() - f.height * scale) / 2);
        painter.scale(scale, scale);
        painter.setClipRect(QRectF(0, 0, f.width, f.height));
        paintPage(painter, i);
        painter.restore();
    }
}

} // namespace Pdf
