#include "core/csv.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace Csv {

namespace {

QString decode(QByteArrayView utf8, bool &ok)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(utf8);
    ok = !decoder.hasError();
    return text;
}

bool isFormulaStart(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@';
}

bool isPlainNumber(const QString &cell)
{
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?\d+(\.\d+)?([eE][+-]?\d+)?$)"));
    return number.match(cell).hasMatch();
}

// Leading apostrophes followed by a formula character: how many apostrophes, or -1.
qsizetype guardedApostrophes(const QString &cell)
{
    qsizetype n = 0;
    while (n < cell.size() && cell.at(n) == u'\'')
        ++n;
    return n < cell.size() && isFormulaStart(cell.at(n)) ? n : -1;
}

} // namespace

Table parse(QByteArrayView utf8)
{
    Table table;
    if (utf8.startsWith("\xEF\xBB\xBF"))
        utf8 = utf8.sliced(3);
    bool ok = false;
    const QString text = decode(utf8, ok);
    if (!ok) {
        table.error = QStringLiteral("the file is not UTF-8 text");
        // The first line that does not decode, for the message.
        table.errorLine = 1;
        for (QByteArrayView rest = utf8; !rest.isEmpty(); ++table.errorLine) {
            const qsizetype end = rest.indexOf('\n');
            const QByteArrayView line = end < 0 ? rest : rest.first(end);
            bool lineOk = false;
            decode(line, lineOk);
            if (!lineOk)
                break;
            rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        }
        return table;
    }

    int line = 1;
    Row row;
    row.line = 1;
    QString field;
    bool rowHasContent = false; // anything at all on the row, even an empty quoted field
    auto endField = [&] {
        row.cells << field;
        field.clear();
    };
    auto endRow = [&] {
        endField();
        if (rowHasContent || row.cells.size() > 1)
            table.rows.push_back(std::move(row));
        row = Row();
        rowHasContent = false;
    };
    auto fail = [&](const QString &why, int at) {
        table.error = why;
        table.errorLine = at;
        table.rows.clear();
    };

    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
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
                if (q == u'\n')
                    ++line;
                field += q;
                ++i;
            }
            if (!closed) {
                fail(QStringLiteral("a quoted field is not closed"), startLine);
                return table;
            }
            if (i < n && text.at(i) != u',' && text.at(i) != u'\r' && text.at(i) != u'\n') {
                fail(QStringLiteral("text after a closing quote"), line);
                return table;
            }
            // The separator or line end is taken by the next pass; mark the field as quoted-done.
            if (i >= n)
                break;
            if (text.at(i) == u',') {
                endField();
                ++i;
                continue;
            }
        }
        const QChar d = text.at(i);
        if (d == u',') {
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
            fail(QStringLiteral("a quote inside an unquoted field"), line);
            return table;
        } else {
            rowHasContent = true;
            field += d;
            ++i;
        }
    }
    if (rowHasContent || !row.cells.isEmpty() || !field.isEmpty())
        endRow();
    return table;
}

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
