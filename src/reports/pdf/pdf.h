#pragma once

// A small PDF layout kit over QPainter: blocks measured in points, laid out once when a page is
// added, painted whenever the document is saved, printed or shown. Text goes through Qt's text
// layout, so Arabic script is shaped (joined) and right-to-left text runs right to left.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QTextLayout;

namespace Pdf {

// Raised when blocks cannot be placed on pages (a block taller than a page, too many pages).
class LayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr double Unbounded = std::numeric_limits<double>::infinity();

enum class Direction { LeftToRight, RightToLeft };

// A font is a family name as the font database knows it. The kit's built-in face is Helvetica;
// Qt's PDF writer embeds every face, so it is the system's Helvetica (or its metric match).
struct Font {
    QString family;
    static Font helvetica() { return {QStringLiteral("Helvetica")}; }
    friend bool operator==(const Font &, const Font &) = default;
};

struct Theme {
    Font base = Font::helvetica();
    Font bold = Font::helvetica();
    Font italic = Font::helvetica();
    Font boldItalic = Font::helvetica();
    // When set, text with no Arabic-script letter is written in this face first and the base font
    // follows as a fallback.
    std::optional<Font> latin;
    // Tried glyph by glyph after any font of a text, so every page finds its glyphs in faces the
    // document chose rather than in whatever the system offers.
    std::vector<Font> fallback;
    double fontSize = 12;
    QColor color = Qt::black;
};

// What a text is written in; unset fields come from the theme.
struct TextStyle {
    std::optional<Font> font;
    std::vector<Font> fallback; // tried glyph by glyph after the primary font
    std::optional<double> fontSize;
    bool bold = false;
    std::optional<QColor> color;
};

struct Edges {
    double left = 0, top = 0, right = 0, bottom = 0;
    static Edges all(double v) { return {v, v, v, v}; }
    static Edges symmetric(double horizontal, double vertical) { return {horizontal, vertical, horizontal, vertical}; }
    static Edges only(double left, double top, double right, double bottom) { return {left, top, right, bottom}; }
    double horizontal() const { return left + right; }
    double vertical() const { return top + bottom; }
};

enum class Align { Start, Center, End };
enum class MainAxis { Start, Center, End, SpaceBetween, SpaceAround, SpaceEvenly };

// What the layout of a block needs from its surroundings.
struct Context {
    const Theme *theme = nullptr;
    Direction direction = Direction::LeftToRight;
};

class Widget {
public:
    virtual ~Widget() = default;
    // Measures the block within the bounds and remembers the result for painting.
    virtual QSizeF layout(const Context &ctx, double maxWidth, double maxHeight = Unbounded) = 0;
    // Paints at the given top-left corner, in points.
    virtual void paint(QPainter &painter, QPointF at) const = 0;
    QSizeF size() const { return m_size; }
    // True for a top-level block that the page flow keeps with the one before it.
    virtual bool keepsWithPrevious() const { return false; }

protected:
    QSizeF m_size;
};
using WidgetPtr = std::shared_ptr<Widget>;
using Widgets = std::vector<WidgetPtr>;

// A block that the page flow may break between its pieces (the rows of a table, the parts of a
// framed section); any other block moves to the next page whole.
class Breakable : public Widget {
public:
    // After layout: the pieces from top to bottom.
    virtual qsizetype pieceCount() const = 0;
    virtual double pieceHeight(qsizetype piece) const = 0;
    // Whether a page may end before the piece: Never keeps the piece on the page of the piece
    // before it; Avoid does so unless that makes a part taller than a page (at least two rows
    // on each side of a break).
    enum class Break { Never, Avoid, Allowed };
    virtual Break breakBefore(qsizetype piece) const = 0;
    // The height a fragment adds around its pieces (a frame's inner margin).
    virtual double fragmentExtra() const { return 0; }
    // The height of what a fragment that starts at the piece repeats above it on its page (a
    // table's header row, a day's title "(continued)"); 0 for the first fragment.
    virtual double continuationHeight(qsizetype /*piece*/) const { return 0; }
    // Paints pieces [from, to) as a block of their own, with what a continuation repeats.
    virtual void paintPieces(QPainter &painter, QPointF at, qsizetype from, qsizetype to) const = 0;
};

// ---- building blocks ----

WidgetPtr text(QString content, TextStyle style = {}, Align align = Align::Start);
// True when the text holds a letter of the Arabic script (any block).
bool hasArabicScript(const QString &text);
WidgetPtr directional(Direction direction, WidgetPtr child);
WidgetPtr padding(Edges edges, WidgetPtr child);
WidgetPtr spacer(double width, double height);
inline WidgetPtr vspace(double height)
{
    return spacer(0, height);
}
inline WidgetPtr hspace(double width)
{
    return spacer(width, 0);
}
// Places the child within the whole width (and the given height, when bounded); Start and End
// follow the text direction.
WidgetPtr align(Align horizontal, WidgetPtr child, Align vertical = Align::Start);
WidgetPtr center(WidgetPtr child);

struct Decoration {
    std::optional<QColor> fill;
    std::optional<QColor> borderColor;
    double borderWidth = 0;
    double radius = 0;
};
// A box around its child; fullWidth makes it take the whole width available.
WidgetPtr container(Decoration decoration, Edges inner, WidgetPtr child, bool fullWidth = false);
// A line along the top edge only (footers).
WidgetPtr topRule(QColor color, double width, Edges inner, WidgetPtr child);

// A row takes the whole width unless it is tight; a column is as wide as its widest child.
WidgetPtr row(Widgets children, MainAxis main = MainAxis::Start, Align cross = Align::Center, bool tight = false);
WidgetPtr column(Widgets children, Align cross = Align::Start);

// Layers: the first child's size decides the stack's size unless it fills; filling layers get
// the stack's size. Positioned layers sit at an offset.
struct Layer {
    WidgetPtr child;
    bool fill = false;
    std::optional<QPointF> position;
};
WidgetPtr stack(std::vector<Layer> layers);

// An image scaled to fit (aspect kept) within the given width and the height available.
WidgetPtr image(QImage picture, double width, double opacity = 1.0);

// ---- tables ----

struct ColumnWidth {
    double flex = 1;      // a share of the width left after the content-sized columns
    bool content = false; // sized to its widest cell
    bool wraps = false;   // content-sized, but narrower (its text wrapping) when the columns do not fit
    static ColumnWidth share(double f) { return {f, false, false}; }
    // Never narrower than its widest cell, so its texts never wrap.
    static ColumnWidth intrinsic() { return {0, true, false}; }
    // As wide as its widest cell while the table has room; when the content-sized columns do not
    // fit, these columns share what the others leave.
    static ColumnWidth intrinsicWrapping() { return {0, true, true}; }
};

struct TableBorder {
    QColor color = QColor(0xBD, 0xBD, 0xBD);
    double outer = 0.8;
    double innerHorizontal = 0.8;
    double innerVertical = 0.8;
    static TableBorder uniform(double width, QColor color = QColor(0xBD, 0xBD, 0xBD))
    {
        return {color, width, width, width};
    }
    static TableBorder framed(QColor color = QColor(0xBD, 0xBD, 0xBD)) { return {color, 0.8, 0.5, 0.5}; }
};

struct TableRow {
    Widgets cells;
    std::optional<QColor> fill;
};
// Builds row r of a table when it is measured or painted, so that a long table holds no cells
// between the two.
using RowSource = std::function<TableRow(qsizetype row)>;

// A table fills the width it is given. As a top-level block, or in a section, it continues on
// the next page row by row, its header rows repeated at the top of each further page; inside any
// other block it moves as one piece. A page never ends after the header rows and one data row,
// nor before the last data row, so at least two data rows stand on either side of a break.
class Table final : public Breakable {
public:
    // Cells sit at the top of their row unless centred vertically. The first headerRows rows
    // never end a page on their own.
    Table(std::vector<TableRow> rows, std::vector<ColumnWidth> widths, TableBorder border, bool middle = false,
          int headerRows = 0);
    Table(qsizetype rowCount, RowSource rows, std::vector<ColumnWidth> widths, TableBorder border, bool middle = false,
          int headerRows = 0);
    QSizeF layout(const Context &ctx, double maxWidth, double maxHeight = Unbounded) override;
    void paint(QPainter &painter, QPointF at) const override;

    qsizetype rowCount() const { return m_count; }
    double rowHeight(qsizetype row) const { return m_heights[size_t(row)]; }
    // After layout: the width of each column.
    const std::vector<double> &columnWidths() const { return m_columns; }
    // Paints rows [from, to) as a table of their own, the header rows first when from is past them.
    void paintRows(QPainter &painter, QPointF at, qsizetype from, qsizetype to) const;
    double heightOf(qsizetype from, qsizetype to) const;

    qsizetype pieceCount() const override { return rowCount(); }
    double pieceHeight(qsizetype piece) const override { return rowHeight(piece); }
    Break breakBefore(qsizetype piece) const override;
    double continuationHeight(qsizetype piece) const override;
    void paintPieces(QPainter &painter, QPointF at, qsizetype from, qsizetype to) const override
    {
        paintRows(painter, at, from, to);
    }

private:
    // Row r: the stored one, or one built into scratch.
    const TableRow &rowAt(qsizetype r, TableRow &scratch) const;

    std::vector<TableRow> m_rows;
    RowSource m_source;
    qsizetype m_count = 0;
    std::vector<ColumnWidth> m_widths;
    TableBorder m_border;
    bool m_middle;
    int m_headerRows;
    Theme m_theme; // kept to lay rows out again for painting
    Direction m_direction = Direction::LeftToRight;
    std::vector<double> m_columns; // laid-out widths
    std::vector<double> m_heights; // laid-out row heights
};
std::shared_ptr<Table> table(std::vector<TableRow> rows, std::vector<ColumnWidth> widths, TableBorder border,
                             bool middle = false, int headerRows = 0);
std::shared_ptr<Table> table(qsizetype rowCount, RowSource rows, std::vector<ColumnWidth> widths, TableBorder border,
                             bool middle = false, int headerRows = 0);

// A column of blocks in a box (decoration, inner margin, and a background layer laid out to fill
// the box, such as a watermark). As a top-level block it may break across pages inside a table
// among its blocks, and only there; each page then shows a box of its own, frame and background
// included, around the part it holds, which opens with `continuation` (when given) and the
// table's header rows.
WidgetPtr section(Decoration decoration, Edges inner, Widgets children, Align cross = Align::Start,
                  WidgetPtr background = nullptr, WidgetPtr continuation = nullptr);

// A top-level block that the page flow keeps on the page of the block before it (a grand total
// after its last rows).
WidgetPtr keepWithPrevious(WidgetPtr child);

// ---- pages and documents ----

struct PageFormat {
    double width = 595.28; // A4 in points
    double height = 841.89;
    static PageFormat a4() { return {}; }
    static PageFormat letter() { return {612, 792}; }
};

// One flow of top-level blocks over as many pages as it needs.
struct MultiPage {
    PageFormat format = PageFormat::a4();
    double margin = 24;
    Theme theme;
    std::function<Widgets()> build;
    // Called with the page number (from 1) and the page count; empty for no footer.
    std::function<WidgetPtr(int pageNumber, int pageCount)> footer;
    // How many pages one top-level block may run over; nullopt for as many as it needs.
    std::optional<int> maxPagesPerBlock = 20;
};

class Document {
public:
    Document();
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    // Lays the flow out onto pages; throws LayoutError when a block does not fit.
    void addPage(MultiPage page);

    int pageCount() const;
    PageFormat pageFormat(int index) const;
    // Paints one page in points, origin at its top-left corner.
    void paintPage(QPainter &painter, int index) const;
    // The document as PDF bytes; may be called any number of times.
    QByteArray save() const;
    // Paints every page onto a paged device (a printer) whatever its page size: each page is
    // scaled to fit the device's page, centred, never enlarged beyond the fit.
    void print(QPagedPaintDevice &device) const;

private:
    struct Placement {
        WidgetPtr block;
        QPointF at;
        std::optional<std::pair<qsizetype, qsizetype>> pieces; // a slice of a breakable block
    };
    struct Page {
        size_t flow; // index into m_flows
        std::vector<Placement> blocks;
    };
    struct Flow {
        MultiPage spec;
        double footerHeight = 0;
    };
    std::vector<Flow> m_flows;
    std::vector<Page> m_pages;
};

} // namespace Pdf
