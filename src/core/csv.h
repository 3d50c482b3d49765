#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <vector>

// Comma-separated values as RFC 4180 has them, in UTF-8: quoted fields with doubled quotes,
// commas and line breaks inside quotes, CRLF or LF line ends. Knows nothing of our records.
namespace Csv {

struct Row {
    QStringList cells;
    int line = 0; // the line of the text on which the row starts, from 1
};

struct Table {
    std::vector<Row> rows; // blank lines are left out
    QString error;         // empty when the whole text was read
    int errorLine = 0;     // where the error was found

    bool ok() const { return error.isEmpty(); }
};

// Reads UTF-8 text; a leading byte order mark is dropped. Stops at the first error: text that is
// not UTF-8, a quote inside an unquoted field, text after a closing quote, or a quote left open.
Table parse(QByteArrayView utf8);

// A spreadsheet runs a cell that begins with = + - or @ as a formula. Such a cell is written with
// an apostrophe in front, and so is one that already begins with apostrophes before one of those
// characters, so that reading removes exactly the one apostrophe writing added. A plain number
// ("-12.5") is left alone: it is no formula.
QString guardFormula(const QString &cell);
QString unguardFormula(const QString &cell);

// One row as text, fields guarded, quoted when they hold a comma, a quote, a line break or
// surrounding spaces, and ended by CRLF.
QByteArray formatRow(const QStringList &cells);

} // namespace Csv
