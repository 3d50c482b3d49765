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

namespace {

// One piece of the flow: a whole block, or one piece of a breakable block.
struct FlowPiece {
    size_t block;
    qsizetype sub; // the breakable block's piece, or -1 for a whole block
    double height;
    Breakable::Break before; // whether the page may end before this piece
};

} // namespace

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

    Widgets blocks = ms.build ? ms.build() : Widgets{};
    // The build callback may refer to the caller's locals; it is not kept beyond this call.
    flow.spec.build = nullptr;
    std::erase(blocks, nullptr);

    // The flow as one run of pieces, each with what may come between it and the piece before.
    std::vector<Breakable *> breakables(blocks.size(), nullptr);
    std::vector<FlowPiece> pieces;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const QSizeF size = blocks[b]->layout(ctx, width);
        const Breakable::Break between
            = blocks[b]->keepsWithPrevious() ? Breakable::Break::Avoid : Breakable::Break::Allowed;
        auto *breakable = dynamic_cast<Breakable *>(blocks[b].get());
        if (!breakable || breakable->pieceCount() == 0) {
            pieces.push_back({b, -1, size.height(), between});
            continue;
        }
        breakables[b] = breakable;
        for (qsizetype k = 0; k < breakable->pieceCount(); ++k)
            pieces.push_back({b, k, breakable->pieceHeight(k), k == 0 ? between : breakable->breakBefore(k)});
    }

    // The height a piece takes on a page that starts at `first`: a breakable block's first piece
    // on the page brings the block's frame, and on a later page what it repeats there.
    auto cost = [&](size_t i, size_t first) {
        const FlowPiece &p = pieces[i];
        double h = p.height;
        if (p.sub >= 0 && (i == first || pieces[i - 1].block != p.block)) {
            h += breakables[p.block]->fragmentExtra();
            if (p.sub > 0)
                h += breakables[p.block]->continuationHeight(p.sub);
        }
        return h;
    };
    // The end of the page that starts at `first`: after the most pieces that fit and end where
    // a break is allowed, or `first` when none do.
    auto pageEnd = [&](size_t first, Breakable::Break weakest) {
        size_t end = first;
        double y = 0;
        for (size_t i = first; i < pieces.size(); ++i) {
            const double h = cost(i, first);
            if (y + h > bodyHeight)
                break;
            y += h;
            if (i + 1 == pieces.size() || pieces[i + 1].before >= weakest)
                end = i + 1;
        }
        return end;
    };

    std::vector<Page> pages;
    std::vector<int> firstPage(blocks.size(), -1);
    size_t first = 0;
    while (first < pieces.size()) {
        size_t end = pageEnd(first, Breakable::Break::Allowed);
        if (end == first) // what should stay together does not fit: break where it is only avoided
            end = pageEnd(first, Breakable::Break::Avoid);
        if (end == first) {
            // Even a fresh page cannot take the pieces that must stay together.
            double together = 0;
            size_t i = first;
            do
                together += cost(i, first);
            while (++i < pieces.size() && pieces[i].before == Breakable::Break::Never);
            const QString what = (i == first + 1 && pieces[first].sub < 0)
                ? QStringLiteral("A part of %1 points is taller than a page, which holds %2 points")
                : QStringLiteral("A part of %1 points that cannot be split is taller than a page, which holds %2 "
                                 "points");
            throw LayoutError(what.arg(points(together), points(bodyHeight)).toStdString());
        }
        Page page{flowIndex, {}};
        double y = 0;
        for (size_t i = first; i < end;) {
            const FlowPiece &p = pieces[i];
            if (p.sub < 0) {
                page.blocks.push_back({blocks[p.block], QPointF(0, y), std::nullopt});
                y += p.height;
                ++i;
                continue;
            }
            // A breakable block's pieces on this page are one fragment.
            size_t last = i;
            double h = 0;
            while (last < end && pieces[last].block == p.block)
                h += cost(last++, first);
            page.blocks.push_back({blocks[p.block], QPointF(0, y), std::make_pair(p.sub, pieces[last - 1].sub + 1)});
            y += h;
            const int index = int(pages.size());
            if (firstPage[p.block] < 0)
                firstPage[p.block] = index;
            if (ms.maxPagesPerBlock && index - firstPage[p.block] + 1 > *ms.maxPagesPerBlock)
                throw LayoutError(QStringLiteral("A table would run over more than %1 pages")
                                      .arg(*ms.maxPagesPerBlock)
                                      .toStdString());
            i = last;
        }
        pages.push_back(std::move(page));
        first = end;
    }
    if (pages.empty())
        pages.push_back(Page{flowIndex, {}});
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
