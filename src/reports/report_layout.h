#pragma once

#include <initializer_list>

// What every report shares: its assets and fonts, the theme, the header band, table cells,
// watermarked boxes, totals, footers and the busy loader in front of a generation.

#include "reports/pdf/pdf.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDate>
#include <QImage>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace Reports {

inline const QColor Brand = QColor(0x0E, 0x0D, 0x65);
inline const QColor Zebra = QColor(0xF5, 0xF5, 0xF5);
inline const QColor BorderGrey = QColor(0xBD, 0xBD, 0xBD);
inline const QColor Muted = QColor(0x61, 0x61, 0x61);
inline const QColor ItemsFill = QColor(0xEE, 0xEE, 0xEE);
inline const QColor ItemsBorder = QColor(0x9E, 0x9E, 0x9E);

// A report that cannot be produced (an unreadable asset); layout failures are Pdf::LayoutError.
class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The application's assets as the reports read them: ":/assets" (embedded) unless a test points
// the reader elsewhere.
namespace Assets {
QString root();
void setRoot(const QString &directory); // empty restores the embedded assets
// The bytes of "<root>/<relative>"; nullopt when it cannot be read.
std::optional<QByteArray> read(const QString &relative);
} // namespace Assets

// Registers font bytes once per content and gives the family to ask for; nullopt when Qt cannot
// read them.
std::optional<Pdf::Font> registerFont(const QByteArray &bytes);

// The downloadable fonts by family ("Noto Naskh Arabic"): the system's, which the package depends
// on, so nothing is fetched; a family that is not installed is replaced by the kit's Helvetica.
Pdf::Font systemFont(const QString &family);

struct ReportFonts {
    Pdf::Font nastaliq;
    Pdf::Font naskh;
    Pdf::Font roboto;
    Pdf::Font brand;
};
// Loads the four report fonts in order; throws ReportError when an asset font cannot be read.
QCoro::Task<ReportFonts> loadReportFonts();
// The watermark logo "qorvel.png"; throws ReportError when it cannot be read.
QCoro::Task<QImage> loadLogo();

// Naskh as base and bold; withItalics also as italic and bold italic.
Pdf::Theme reportTheme(const ReportFonts &fonts, bool withItalics = true);

// The page flow every report is laid out in: A4, 24-point margins, the theme and footer, and no
// limit on the pages one table may take (the kit stops a block at 20 pages by default).
Pdf::MultiPage reportPage(Pdf::Theme theme, std::function<Pdf::WidgetPtr(int, int)> footer = {});

// True when the text holds a character in U+0600..U+06FF.
bool isRightToLeft(const QString &text);

// ---- shared elements ----

struct HeaderBand {
    QStringList subtitles;
    QString rightLine;         // empty: no right end
    bool leadingSpace = false; // 10 points before the title column
    double titleSize = 26;
    double titleGap = 2; // between the title and the first subtitle
    Pdf::Edges inner = Pdf::Edges::symmetric(14, 12);
};
Pdf::WidgetPtr headerBand(const ReportFonts &fonts, const HeaderBand &band);

struct CellOptions {
    double size = 11;
    QColor color = Qt::black;
    bool rtl = false;
    bool bold = false;
    bool centred = true; // false: 6 points on all sides, at the start
    Pdf::Edges inner = Pdf::Edges::symmetric(4, 6);
    std::optional<Pdf::Font> font; // replaces the Naskh font as primary
};
Pdf::WidgetPtr cell(const ReportFonts &fonts, const QString &text, const CellOptions &options = {});
// A table's header row: the titles in white (otherwise as `options`) on the brand navy.
Pdf::TableRow headerRow(const ReportFonts &fonts, std::initializer_list<const char *> titles,
                        const CellOptions &options = {});

// The framed box with the faint logo behind a column of blocks. As a top-level block it breaks
// across pages inside a table of the column, each page's part framed and watermarked and opening
// with `continuation` (when given) and the table's header row.
Pdf::WidgetPtr watermarkedBox(const QImage &logo, Pdf::Widgets content, Pdf::Align cross = Pdf::Align::Start,
                              Pdf::WidgetPtr continuation = nullptr);
// A date's title as day boxes show it ("dd-MM-yyyy", bold, 14 points, navy); on the pages a
// day's table continues on, followed by " (continued)" and the space before the table.
Pdf::WidgetPtr dayTitle(QDate date);
Pdf::WidgetPtr continuedDayTitle(QDate date);
// "Items: " + count and "Grand Total" + total.
Pdf::WidgetPtr summaryRow(qint64 count, const QString &total);
// "Grand Total" and the amount text, white on the brand colour, with `spaceAbove` points above
// it; kept on the page of the rows before it.
Pdf::WidgetPtr grandTotalBar(const QString &amount, double spaceAbove = 0);
Pdf::WidgetPtr generatedAtLine(const QString &time);

enum class FooterVariant { A, B };
// "Page n/m" footers; variant B carries the time of generation.
std::function<Pdf::WidgetPtr(int, int)> footer(FooterVariant variant, const QString &time = {});
QString pageText(int pageNumber, int pageCount);

// Amounts with no decimal places: halves away from zero, no grouping.
QString wholeAmount(double value);

// ---- generations and their hand-off ----

// A finished report: the laid-out document and the name it is printed and shared under.
struct ReportDocument {
    std::shared_ptr<const Pdf::Document> document;
    QString fileName;
    QByteArray bytes() const { return document->save(); }
};

// Either a document or the message that says there was nothing to print.
struct ReportResult {
    std::optional<ReportDocument> report;
    QString noDataMessage;
    // What the report's figures leave out, as the screen names it (the command prints it).
    QStringList notices = {};
    static ReportResult noData(QString message) { return {std::nullopt, std::move(message)}; }
};

// Awaits a generation and hands its outcome to the screen that asked for it, if it still exists:
// the document to openPreview, the no-data text to showMessage or, for a failure, the text of
// failureMessage to showFailure (to showMessage when none is given). A failure is also written to
// the console ("Error generating PDF: " + reason).
// What the user reads when a report could not be made: what went wrong and what to do, in the
// user's words (the layout's own reason is for the console).
QString failureMessage(const std::exception &error);
QCoro::Task<void> deliverReport(QCoro::Task<ReportResult> generation, QPointer<QObject> screen,
                                std::function<void(ReportDocument)> openPreview,
                                std::function<void(QString)> showMessage,
                                std::function<void(QString)> showFailure = {});

} // namespace Reports
