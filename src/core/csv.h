#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Comma-separated values as RFC 4180 has them: quoted fields with doubled quotes, separators and
// line breaks inside quotes, CRLF or LF line ends. Reading also takes what spreadsheets and banks
// write: a semicolon or a tab for the comma, UTF-16 or a Windows code page for UTF-8. Writing is
// always UTF-8 with commas. Knows nothing of our records.
namespace Csv {

// The text encodings a file is read in. A byte order mark decides by itself; without one the file
// is read in the chosen encoding, UTF-8 when none was chosen.
enum class Encoding { Auto, Utf8, Utf16LE, Utf16BE, Windows1252, Latin1 };
// "UTF-8", "UTF-16LE", "UTF-16BE", "Windows-1252", "ISO-8859-1"; "automatic" for Auto.
QString encodingName(Encoding encoding);
// Those names, any case, and the usual aliases (utf8, utf-16, cp1252, latin1).
std::optional<Encoding> encodingNamed(const QString &name);

struct Decoded {
    QString text;
    Encoding encoding = Encoding::Utf8; // the one used
    bool byteOrderMark = false;         // it came from a byte order mark
    QString error;                      // "the file is not UTF-8 text"; empty when decoded
    int errorLine = 0;                  // the first line that does not decode
    bool ok() const { return error.isEmpty(); }
};
// UTF-8 through Qt, the others through ICU's converters; a byte order mark is dropped.
Decoded decode(QByteArrayView bytes, Encoding chosen = Encoding::Auto);

// "comma", "semicolon", "tab" or the character itself.
QString separatorName(QChar separator);
// Those names, or one character other than a quote or a line break.
std::optional<QChar> separatorNamed(const QString &name);
// The separator of the first row (the header): the most frequent of comma, semicolon and tab
// outside quotes, a comma when none is there.
QChar detectSeparator(QStringView text);

struct Row {
    QStringList cells;
    int line = 0; // the line of the text on which the row starts, from 1
};

struct Table {
    std::vector<Row> rows; // blank lines are left out
    QString error;         // empty when the whole text was read
    int errorLine = 0;     // where the error was found
    QChar separator = u',';

    bool ok() const { return error.isEmpty(); }
};

// Reads text split by `separator` (a null QChar: detected). A first line "sep=;" (what a spreadsheet
// writes to name its separator) names it and is no row. Stops at the first error: a quote inside an
// unquoted field, text after a closing quote, or a quote left open.
Table parseText(QStringView text, QChar separator = {});
// The same for UTF-8 bytes with commas; a leading byte order mark is dropped, and text that is not
// UTF-8 is an error.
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
