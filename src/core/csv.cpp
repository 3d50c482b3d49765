/*
 * Reads delimited text into rows and writes rows back as CSV. Bytes go through decode, which
 * settles the encoding, and the resulting text through parseText, which settles the separator and
 * builds the rows. A failure comes back as an error text and a line number, with the text or rows
 * emptied. formatRow goes the other way and marks cells that a spreadsheet would take for
 * formulas; the parser leaves those marks in, so unguardFormula has to be applied to the cells
 * afterwards.
 */
#include "core/csv.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <unicode/ucnv.h>

#include <memory>

namespace Csv {

namespace {

bool isFormulaStart(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@';
}

// Lets guardFormula leave amounts such as -12.50 or +3e5 alone. Only a decimal point fits, so
// -12,50 is not a plain number here and gets guarded.
bool isPlainNumber(const QString &cell)
{
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?\d+(\.\d+)?([eE][+-]?\d+)?$)"));
    return number.match(cell).hasMatch();
}

// Leading apostrophes followed by a formula character: how many apostrophes, or -1.
qsizetype guardedApostrophes(const QString &cell)
{
    // '=A1 gives 1 and =A1 gives 0; 'abc or apostrophes alone give -1.
    qsizetype n = 0;
    while (n < cell.size() && cell.at(n) == u'\'')
        ++n;
    return n < cell.size() && isFormulaStart(cell.at(n)) ? n : -1;
}

const char *icuName(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf16LE:
        return "UTF-16LE";
    case Encoding::Utf16BE:
        return "UTF-16BE";
    case Encoding::Windows1252:
        return "windows-1252";
    case Encoding::Latin1:
        return "ISO-8859-1";
    case Encoding::Auto:
    case Encoding::Utf8:
        break;
    }
    return "UTF-8";
}

// The bytes as text; bytes that do not decode become U+FFFD and clear `ok`.
QString decodeWith(Encoding encoding, QByteArrayView bytes, bool &ok)
{
    if (encoding == Encoding::Utf8 || encoding == Encoding::Auto) {
        // Stateless makes a multi-byte sequence cut off at the end an error instead of holding it
        // for a later call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(bytes);
        ok = !decoder.hasError();
        return text;
    }
    // Stays false when the converter cannot be opened, so the empty text returned then is not
    // taken for an empty file.
    ok = false;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, void (*)(UConverter *)> converter(ucnv_open(icuName(encoding), &status),
                                                                        ucnv_close);
    if (U_FAILURE(status))
        return {};
    // Stop at the first byte that does not decode, to know there was one; then decode again with
    // substitutes to find its line.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // These encodings give at most one UTF-16 unit per byte; the extra unit is for the terminating
    // NUL, which the returned length leaves out.
    QString text(bytes.size() + 1, Qt::Uninitialized);
    static_assert(sizeof(UChar) == sizeof(QChar));
    int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(text.data()), int32_t(text.size()),
                                   bytes.data(), int32_t(bytes.size()), &status);
    ok = U_SUCCESS(status);
    if (!ok) {
        // ICU calls return at once while status holds a failure, so it is cleared before the
        // second pass.
        status = U_ZERO_ERROR;
        ucnv_reset(converter.get());
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
        ucnv_setSubstString(converter.get(), u"\uFFFD", 1, &status);
        length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(text.data()), int32_t(text.size()),
                               bytes.data(), int32_t(bytes.size()), &status);
        if (U_FAILURE(status))
            length = 0;
    }
    text.truncate(length);
    return text;
}

} // namespace

QString encodingName(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Auto:
        return QStringLiteral("automatic");
    case Encoding::Utf8:
        return QStringLiteral("UTF-8");
    case Encoding::Utf16LE:
        return QStringLiteral("UTF-16LE");
    case Encoding::Utf16BE:
        return QStringLiteral("UTF-16BE");
    case Encoding::Windows1252:
        return QStringLiteral("Windows-1252");
    case Encoding::Latin1:
        break;
    }
    return QStringLiteral("ISO-8859-1");
}

// Case, outer spaces and underscores do not matter: " UTF_8 " is read as utf8. An unknown name
// gives nullopt, unlike an explicit "auto".
std::optional<Encoding> encodingNamed(const QString &name)
{
    const QString n = name.trimmed().toLower().remove(u'_');
    if (n == u"utf-8" || n == u"utf8")
        return Encoding::Utf8;
    // Windows writes UTF-16 little-endian.
    if (n == u"utf-16" || n == u"utf16" || n == u"utf-16le" || n == u"utf16le")
        return Encoding::Utf16LE;
    if (n == u"utf-16be" || n == u"utf16be")
        return Encoding::Utf16BE;
    if (n == u"windows-1252" || n == u"cp1252" || n == u"windows1252")
        return Encoding::Windows1252;
    if (n == u"iso-8859-1" || n == u"iso8859-1" || n == u"latin1" || n == u"latin-1")
        return Encoding::Latin1;
    if (n == u"auto" || n == u"automatic")
        return Encoding::Auto;
    return std::nullopt;
}

// A byte order mark overrides the chosen encoding, even a single-byte one, and is cut off so that
// it does not end up in the first cell. Without a mark, Auto simply means UTF-8.
Decoded decode(QByteArrayView bytes, Encoding chosen)
{
    Decoded out;
    out.encoding = chosen == Encoding::Auto ? Encoding::Utf8 : chosen;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        out.encoding = Encoding::Utf8;
        bytes = bytes.sliced(3);
        out.byteOrderMark = true;
    } else if (bytes.startsWith("\xFF\xFE")) {
        out.encoding = Encoding::Utf16LE;
        bytes = bytes.sliced(2);
        out.byteOrderMark = true;
    } else if (bytes.startsWith("\xFE\xFF")) {
        out.encoding = Encoding::Utf16BE;
        bytes = bytes.sliced(2);
        out.byteOrderMark = true;
    }
    bool ok = false;
    out.text = decodeWith(out.encoding, bytes, ok);
    if (!ok) {
        out.error = QStringLiteral("the file is not %1 text").arg(encodingName(out.encoding));
        const qsizetype bad = out.text.indexOf(QChar(0xFFFD));
        out.errorLine = 1 + int(QStringView(out.text).first(bad < 0 ? out.text.size() : bad).count(u'\n'));
        out.text.clear();
    }
    return out;
}

QString separatorName(QChar separator)
{
    if (separator == u',')
        return QStringLiteral("comma");
    if (separator == u';')
        return QStringLiteral("semicolon");
    if (separator == u'\t')
        return QStringLiteral("tab");
    return QString(separator);
}

std::optional<QChar> separatorNamed(const QString &name)
{
    const QString n = name.toLower();
    if (n == u"comma")
        return u',';
    if (n == u"semicolon")
        return u';';
    if (n == u"tab" || n == u"\\t")
        return u'\t';
    // A quote and the line ends have their own role in parseText and are refused. The character is
    // taken from name, not n, to keep its case.
    if (name.size() == 1 && name != u"\"" && name != u"\n" && name != u"\r")
        return name.front();
    return std::nullopt;
}

// The first line with a comma, semicolon or tab outside quotes decides; earlier lines without one,
// such as a title, are passed over. "date;amount,net;note" has two semicolons against one comma
// and gives the semicolon. A comma wins a tie for the lead and is the answer when nothing is
// found.
QChar detectSeparator(QStringView text)
{
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'\n' || c == u'\r') {
            if (comma + semicolon + tab > 0)
                break;
        } else if (c == u',')
            ++comma;
        else if (c == u';')
            ++semicolon;
        else if (c == u'\t')
            ++tab;
    }
    if (semicolon > comma && semicolon >= tab)
        return u';';
    if (tab > comma && tab > semicolon)
        return u'\t';
    return u',';
}

Table parse(QByteArrayView utf8)
{
    const Decoded decoded = decode(utf8, Encoding::Utf8);
    if (!decoded.ok() || decoded.encoding != Encoding::Utf8) {
        Table table;
        table.error = QStringLiteral("the file is not UTF-8 text");
        table.errorLine = decoded.ok() ? 1 : decoded.errorLine;
        return table;
    }
    return parseText(decoded.text, u',');
}

Table parseText(QStringView text, QChar separator)
{
    Table table;
    int line = 1;
    // "sep=;" on the first line names the separator.
    if (text.size() >= 5 && text.startsWith(u"sep=")
        && (text.size() == 5 || text.at(5) == u'\r' || text.at(5) == u'\n')) {
        separator = text.at(4);
        qsizetype skip = 5;
        if (skip < text.size() && text.at(skip) == u'\r')
            ++skip;
        if (skip < text.size() && text.at(skip) == u'\n')
            ++skip;
        text = text.sliced(skip);
        line = 2;
    }
    if (separator.isNull())
        separator = detectSeparator(text);
    table.separator = separator;
    Row row;
    row.line = line;
    QString field;
    bool rowHasContent = false; // anything at all on the row, even an empty quoted field
    auto endField = [&] {
        row.cells << field;
        field.clear();
    };
    auto endRow = [&] {
        endField();
        // A blank line has one empty cell and no content, and is dropped. A line holding only ""
        // is kept as one empty cell.
        if (rowHasContent || row.cells.size() > 1)
            table.rows.push_back(std::move(row));
        row = Row();
        rowHasContent = false;
    };
    auto fail = [&](const QString &why, int at) {
        table.error = why;
        table.errorLine = at;
        // Rows already read are dropped, so a broken file gives no partial table.
        table.rows.clear();
    };

    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Set only at the start of a row: skipped blank lines have moved the count on, and a row
        // with a multi-line quoted field keeps its first line.
        if (row.cells.isEmpty() && field.isEmpty() && !rowHasContent)
            row.line = line;
        const QChar c = text.at(i);
        if (c == u'"' && field.isEmpty()) {
            // A quoted field: up to the closing quote, "" standing for one quote.
            const int startLine = line;
            rowHasContent = true;
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar q = text.at(i);
                if (q == u'"') {
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                // Line ends inside quotes stay in the field but still count, so later line numbers
                // match the file. \r\n counts once, by its \n.
                if (q == u'\n')
                    ++line;
                field += q;
                ++i;
            }
            if (!closed) {
                fail(QStringLiteral("a quoted field is not closed"), startLine);
                return table;
            }
            if (i < n && text.at(i) != separator && text.at(i) != u'\r' && text.at(i) != u'\n') {
                fail(QStringLiteral("text after a closing quote"), line);
                return table;
            }
            // The separator or line end is taken by the next pass; mark the field as quoted-done.
            if (i >= n)
                break;
            if (text.at(i) == separator) {
                endField();
                ++i;
                continue;
            }
        }
        // Read again, since a quoted field moves i past c; this is then the line end after the
        // closing quote.
        const QChar d = text.at(i);
        if (d == separator) {
            rowHasContent = true;
            endField();
            ++i;
        } else if (d == u'\r' || d == u'\n') {
            endRow();
            if (d == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            ++i;
            ++line;
        } else if (d == u'"') {
            // ab"c ends here: the run below stops at the quote with ab in the field, so the quote
            // cannot open a quoted field.
            fail(QStringLiteral("a quote inside an unquoted field"), line);
            return table;
        } else {
            // The run up to the next separator, line end or quote, taken whole.
            rowHasContent = true;
            qsizetype end = i + 1;
            while (end < n) {
                const QChar e = text.at(end);
                if (e == separator || e == u'\r' || e == u'\n' || e == u'"')
                    break;
                ++end;
            }
            field += text.sliced(i, end - i);
            i = end;
        }
    }
    // Takes a last row that has no line end. After a final line end all three conditions are
    // false, so no extra row appears.
    if (rowHasContent || !row.cells.isEmpty() || !field.isEmpty())
        endRow();
    return table;
}

// =A1 becomes '=A1, and a cell that already reads '=A1 becomes ''=A1, so unguardFormula gets the
// original back by taking off one apostrophe.
QString guardFormula(const QString &cell)
{
    if (guardedApostrophes(cell) < 0 || isPlainNumber(cell))
        return cell;
    return QLatin1Char('\'') + cell;
}

QString unguardFormula(const QString &cell)
{
    return guardedApostrophes(cell) > 0 ? cell.mid(1) : cell;
}

QByteArray formatRow(const QStringList &cells)
{
    QByteArray out;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            out += ',';
        // Guarding comes before quoting, because the apostrophe belongs inside the quotes: =1,5
        // becomes '=1,5 and is written as "'=1,5".
        const QString cell = guardFormula(cells.at(i));
        const bool quote = cell.contains(u',') || cell.contains(u'"') || cell.contains(u'\n') || cell.contains(u'\r')
            || (!cell.isEmpty() && (cell.front().isSpace() || cell.back().isSpace()));
        if (quote) {
            QString escaped = cell;
            escaped.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            out += '"' + escaped.toUtf8() + '"';
        } else {
            out += cell.toUtf8();
        }
    }
    out += "\r\n";
    return out;
}

} // namespace Csv
