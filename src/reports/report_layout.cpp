/*
 * Holds what the PDF receipts share: fonts and logo, the theme and page setup, the coloured blocks
 * and table cells they are built from, and the delivery of a finished report to a screen. The
 * fonts from loadReportFonts go into reportTheme, headerBand, cell and headerRow, while the theme
 * and the function returned by footer go into reportPage. The asset directory and the registered
 * font families are kept in static variables for the whole run. A missing or unreadable asset is
 * thrown as a ReportError, and failureMessage later recognises it by its wording, so those texts
 * must change together.
 */
#include "reports/report_layout.h"

#include "core/console.h"
#include "core/fonts.h"
#include "core/formatting.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QRegularExpression>

#include <cmath>

namespace Reports {

using namespace Pdf;

namespace {
QString &assetRoot()
{
    static QString root;
    return root;
}
} // namespace

// An empty setting stands for the resources built into the program, so calling setRoot with an
// empty string goes back to them.
QString Assets::root()
{
    return assetRoot().isEmpty() ? QStringLiteral(":/assets") : assetRoot();
}

void Assets::setRoot(const QString &directory)
{
    assetRoot() = directory;
}

// The path is relative to the root and has no leading slash: "qorvel.png" is read from
// ":/assets/qorvel.png" by default. Only a file that cannot be opened gives no value; an empty
// file gives an empty array, which callers then fail to decode.
std::optional<QByteArray> Assets::read(const QString &relative)
{
    QFile file(root() + QLatin1Char('/') + relative);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The result names the first family found in the bytes, even if they hold several. Bytes that Qt
// does not accept give no value and are not remembered, so they are tried again on the next call.
// The map has no lock, so calls must not overlap between threads.
std::optional<Font> registerFont(const QByteArray &bytes)
{
    // Every generation reads its fonts again, but the font database keeps one copy per content.
    static QHash<QByteArray, QString> families;
    const QByteArray key = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    if (auto it = families.constFind(key); it != families.constEnd())
        return Font{*it};
    const int id = QFontDatabase::addApplicationFontFromData(bytes);
    // Qt returns a negative id when it rejects the data, and the family lookup is then skipped.
    const QStringList names = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (names.isEmpty())
        return std::nullopt;
    families.insert(key, names.first());
    return Font{names.first()};
}

// A missing system font does not stop a report: the text falls back to Helvetica. The console gets
// a line only if the family is in the table of known system fonts; another family is replaced
// without a word.
Font systemFont(const QString &family)
{
    if (Fonts::installed(family))
        return Font{family};
    for (const Fonts::SystemFont &known : Fonts::systemFonts())
        if (known.family == family)
            Console::line(Fonts::missingLine(known));
    return Font::helvetica();
}

namespace {
// Unlike systemFont this has no substitute: a font that comes with the program must be there, and
// its absence ends the report.
Font assetFont(const QString &relative)
{
    const auto bytes = Assets::read(relative);
    if (!bytes)
        throw ReportError(QStringLiteral("Unable to load asset: assets/%1").arg(relative).toStdString());
    auto font = registerFont(*bytes);
    if (!font)
        throw ReportError(QStringLiteral("Unable to read the font in assets/%1").arg(relative).toStdString());
    return *font;
}
} // namespace

QCoro::Task<ReportFonts> loadReportFonts()
{
    ReportFonts fonts;
    fonts.nastaliq = systemFont(QStringLiteral("Noto Nastaliq Urdu"));
    fonts.naskh = systemFont(QStringLiteral("Noto Naskh Arabic"));
    fonts.roboto = systemFont(QStringLiteral("Roboto"));
    fonts.brand = assetFont(QStringLiteral("fonts/cookie.woff"));
    co_return fonts;
}

QCoro::Task<QImage> loadLogo()
{
    const auto bytes = Assets::read(QStringLiteral("qorvel.png"));
    QImage logo;
    // The null test comes first because the bytes are dereferenced in the second half. The format
    // is fixed, so an image of another type under this name is refused as well.
    if (!bytes || !logo.loadFromData(*bytes, "PNG"))
        throw ReportError("Unable to load asset: assets/qorvel.png");
    co_return logo;
}

// Bold uses the same family as regular text. Without withItalics the two italic entries keep the
// defaults of Theme.
Theme reportTheme(const ReportFonts &fonts, bool withItalics)
{
    Theme theme;
    theme.base = fonts.naskh;
    theme.bold = fonts.naskh;
    if (withItalics) {
        theme.italic = fonts.naskh;
        theme.boldItalic = fonts.naskh;
    }
    // Naskh has no Latin letters, and the punctuation it has loses its character codes in Qt's PDF
    // output (a copied "Rs. 75" reads "Rs 75"). Text without Arabic letters is written in Roboto,
    // the cells' own last resort, with Naskh behind it.
    theme.latin = fonts.roboto;
    theme.fallback = {fonts.roboto};
    theme.fontSize = 12;
    theme.color = Qt::black;
    return theme;
}

MultiPage reportPage(Theme theme, std::function<WidgetPtr(int, int)> footer)
{
    MultiPage page;
    page.format = PageFormat::a4();
    page.margin = 24;
    page.theme = std::move(theme);
    page.footer = std::move(footer);
    // Someone who enters three cash movements a day prints a year of them.
    page.maxPagesPerBlock = std::nullopt;
    return page;
}

// One character from U+0600 to U+06FF anywhere in the text is enough, even after Latin words.
// Arabic presentation forms lie outside this range and do not count. The font choice in cell uses
// hasArabicScript instead.
bool isRightToLeft(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF)
            return true;
    return false;
}

WidgetPtr headerBand(const ReportFonts &fonts, const HeaderBand &band)
{
    Widgets left;
    left.push_back(text(QStringLiteral("Tallovan"), {fonts.brand, {}, band.titleSize, false, Qt::white}));
    left.push_back(vspace(band.titleGap));
    for (const QString &line : band.subtitles) {
        // The title and its gap are already two entries, so the first subtitle follows titleGap
        // directly; from the second on the size is at least 3 and a small space goes in between.
        if (left.size() > 2)
            left.push_back(vspace(2));
        left.push_back(text(line, {{}, {}, 12, false, Qt::white}));
    }
    WidgetPtr leftEnd = column(std::move(left), Align::Start);
    if (band.leadingSpace)
        leftEnd = column({vspace(10), leftEnd}, Align::Start);
    Widgets ends{leftEnd};
    if (!band.rightLine.isEmpty())
        ends.push_back(column({text(band.rightLine, {{}, {}, 12, false, Qt::white})}, Align::End));
    Decoration d;
    d.fill = Brand;
    return container(d, band.inner, row(std::move(ends), MainAxis::SpaceBetween), true);
}

// The script of the content picks the fonts, but the direction comes from the options alone, so a
// caller must set rtl itself. The font in the options applies only to Arabic-script content.
WidgetPtr cell(const ReportFonts &fonts, const QString &content, const CellOptions &o)
{
    TextStyle style;
    const bool arabic = hasArabicScript(content);
    style.font = arabic ? o.font.value_or(fonts.naskh) : fonts.roboto;
    // Arabic-script text: Naskh, then Nastaliq, then Roboto. Other text: Roboto first (see the
    // theme), and no Nastaliq, whose very tall lines would stretch a row for one punctuation mark.
    if (arabic)
        style.fallback = {fonts.nastaliq, fonts.roboto};
    else
        style.fallback = {fonts.naskh};
    style.fontSize = o.size;
    style.bold = o.bold;
    style.color = o.color;
    const Direction dir = o.rtl ? Direction::RightToLeft : Direction::LeftToRight;
    if (o.centred)
        return padding(o.inner, align(Align::Center, directional(dir, text(content, style, Align::Center))));
    // A cell that is not centred has a fixed padding of 6; the inner padding in the options counts
    // only for centred ones.
    return padding(Edges::all(6), directional(dir, align(Align::Start, text(content, style))));
}

// Works on a copy of the options so that headings match the body cells in all but colour. Titles
// are read as Latin-1, so text outside it would come out garbled.
TableRow headerRow(const ReportFonts &fonts, std::initializer_list<const char *> titles, const CellOptions &options)
{
    CellOptions header = options;
    header.color = Qt::white;
    TableRow head;
    for (const char *title : titles)
        head.cells.push_back(cell(fonts, QString::fromLatin1(title), header));
    head.fill = Brand;
    return head;
}

WidgetPtr watermarkedBox(const QImage &logo, Widgets content, Align cross, WidgetPtr continuation)
{
    Decoration d;
    d.borderColor = BorderGrey;
    d.borderWidth = 0.8;
    d.radius = 8;
    return section(d, Edges::all(12), std::move(content), cross, center(image(logo, 350, 0.04)),
                   std::move(continuation));
}

WidgetPtr dayTitle(QDate date)
{
    return text(Formatting::date(date, Formatting::DayMonthYearDashed), {{}, {}, 14, true, Brand});
}

// Repeats the style of dayTitle, so a change to one belongs in the other. The space below is part
// of the widget because the rows that follow bring none of their own from here.
WidgetPtr continuedDayTitle(QDate date)
{
    const QString title = Formatting::date(date, Formatting::DayMonthYearDashed) + QStringLiteral(" (continued)");
    return align(Align::Start, column({text(title, {{}, {}, 14, true, Brand}), vspace(8)}));
}

WidgetPtr summaryRow(qint64 count, const QString &total)
{
    Decoration items;
    items.fill = ItemsFill;
    items.borderColor = ItemsBorder;
    items.borderWidth = 1;
    items.radius = 6;
    WidgetPtr left = container(items, Edges::symmetric(14, 8),
                               row({text(QStringLiteral("Items: "), {{}, {}, 12, true, {}}),
                                    text(QString::number(count), {{}, {}, 12, false, {}})},
                                   MainAxis::Start, Align::Center, true));
    Decoration totalBox;
    totalBox.fill = Brand;
    totalBox.radius = 6;
    WidgetPtr right = container(totalBox, Edges::symmetric(16, 8),
                                row({text(QStringLiteral("Grand Total"), {{}, {}, 12, true, Qt::white}), hspace(8),
                                     text(total, {{}, {}, 12, false, Qt::white})},
                                    MainAxis::Start, Align::Center, true));
    return row({left, right}, MainAxis::SpaceBetween);
}

// The space above sits inside the kept block, so it travels with the bar.
WidgetPtr grandTotalBar(const QString &amount, double spaceAbove)
{
    Decoration d;
    d.fill = Brand;
    d.radius = 6;
    WidgetPtr bar = container(d, Edges::all(12),
                              row({text(QStringLiteral("Grand Total"), {{}, {}, 14, true, Qt::white}),
                                   text(amount, {{}, {}, 14, false, Qt::white})},
                                  MainAxis::SpaceBetween),
                              true);
    // A page that held the bar alone would not say what it totals.
    return keepWithPrevious(column({vspace(spaceAbove), bar}));
}

WidgetPtr generatedAtLine(const QString &time)
{
    return align(Align::Start, text(QStringLiteral("Generated at: ") + time, {{}, {}, 10, false, Muted}));
}

QString pageText(int pageNumber, int pageCount)
{
    return QStringLiteral("Page %1/%2").arg(pageNumber).arg(pageCount);
}

// The page count is known only once the document is laid out, so this returns a function that is
// called with both numbers. It holds its own copies of the variant and the time and can outlive
// the call. Variant A does not print the time.
std::function<WidgetPtr(int, int)> footer(FooterVariant variant, const QString &time)
{
    return [variant, time](int page, int count) -> WidgetPtr {
        const QColor colour = variant == FooterVariant::A ? QColor(Qt::black) : Muted;
        const QString left = variant == FooterVariant::A ? QStringLiteral("Generated by Tallovan")
                                                         : QStringLiteral("Generated at: ") + time;
        return topRule(
            BorderGrey, 0.5, Edges::only(0, 8, 0, 0),
            row({text(left, {{}, {}, 10, false, colour}), text(pageText(page, count), {{}, {}, 10, false, colour})},
                MainAxis::SpaceBetween));
    };
}

QString wholeAmount(double value)
{
    // Infinity and NaN would otherwise be printed as words in an amount.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // Halves away from zero; 'f' with no decimals keeps every size exact, where a conversion to a
    // 64-bit integer is undefined beyond its range.
    const double rounded = std::round(value) + 0.0; // no "-0"
    return QString::number(rounded, 'f', 0);
}

// The reason is matched by fragments of its English text, so rewording a thrown message makes it
// miss its case here. A reason that fits no case is shown as it is after the heading.
QString failureMessage(const std::exception &error)
{
    // The kit's and the assets' reasons ("… is taller than a page", "Unable to load asset: …") name
    // the cause; the user reads what it means for them.
    const QString reason = QString::fromUtf8(error.what());
    static const QRegularExpression tooManyPages(QStringLiteral("more than (\\d+) pages"));
    const QString head = QStringLiteral("The PDF could not be made: ");
    if (reason.contains(QLatin1String("taller than a page")))
        return head + QStringLiteral("one entry is too long to fit on a page. Shorten it and try again.");
    if (const auto match = tooManyPages.match(reason); match.hasMatch())
        return head
            + QStringLiteral("it would run over more than %1 pages. Choose a shorter period and try again.")
                  .arg(match.captured(1));
    if (reason.startsWith(QLatin1String("Unable to load asset"))
        || reason.startsWith(QLatin1String("Unable to read the font")))
        return head
            + QStringLiteral("a file that came with Tallovan is missing or damaged. Installing Tallovan again puts it "
                             "back.");
    return head + reason;
}

// Waits for the report and then calls at most one of the callbacks, each of which may be left
// empty. Without openPreview a finished report is dropped.
QCoro::Task<void> deliverReport(QCoro::Task<ReportResult> generation, QPointer<QObject> screen,
                                std::function<void(ReportDocument)> openPreview,
                                std::function<void(QString)> showMessage, std::function<void(QString)> showFailure)
{
    // Noted before waiting, because afterwards a null pointer could mean either that no screen was
    // given or that it was destroyed. Only the second case stops delivery.
    const bool hadScreen = !screen.isNull();
    ReportResult result;
    std::optional<QString> failure;
    try {
        result = co_await std::move(generation);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error generating PDF: ") + QString::fromUtf8(e.what()));
        failure = failureMessage(e);
    }
    // Must stay ahead of the callbacks, which may refer to the screen that is gone.
    if (hadScreen && screen.isNull())
        co_return; // the screen went away while the document was made
    // The callbacks run outside the try block, so an exception thrown by one of them is not
    // reported as a failed PDF.
    if (failure) {
        // The user pressed a button and waited: silence would look like nothing happened.
        if (showFailure)
            showFailure(*failure);
        else if (showMessage)
            showMessage(*failure);
    } else if (result.report) {
        if (openPreview)
            openPreview(std::move(*result.report));
    } else if (showMessage) {
        // Neither a failure nor a report means there was nothing to print, and the result carries
        // the text for that.
        showMessage(result.noDataMessage);
    }
}

} // namespace Reports
