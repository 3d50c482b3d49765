/*
 * Pins the CSV reader and writer with tables of cases: bytes or text go in, and cells, line
 * numbers, separator, encoding and errors come out. Decoding and finding the separator are tested
 * apart from parsing, and the writing test feeds each formatted row back through the parser, so
 * the two directions must agree. Malformed text is expected to set the error and its line and to
 * leave no rows. The table cases run under a SCOPED_TRACE, which tells the failing one.
 */
#include "core/csv.h"

#include <gtest/gtest.h>

namespace {

// Gives a marker row instead of reading past the end, so a row that is not there fails the
// comparison with a readable value.
QStringList cellsOf(const Csv::Table &table, size_t row)
{
    return row < table.rows.size() ? table.rows[row].cells : QStringList{QStringLiteral("<no row>")};
}

TEST(Csv, ParsesQuotesCommasLineBreaksAndLineEnds)
{
    struct Case {
        const char *name;
        QByteArray text;
        std::vector<QStringList> rows;
        std::vector<int> lines;
    };
    const std::vector<Case> cases{
        {"plain, LF", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"CRLF, no final line end", "a,b\r\n1,2", {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"quoted comma and doubled quote", "\"Tea, hot\",\"say \"\"hi\"\"\"\n", {{"Tea, hot", "say \"hi\""}}, {1}},
        {"line breaks inside quotes count lines",
         "name,x\r\n\"two\r\nlines\",1\r\nnext,2\r\n",
         {{"name", "x"}, {"two\r\nlines", "1"}, {"next", "2"}},
         {1, 2, 4}},
        {"empty fields and blank lines", "a,,c\n\n,\n\"\"\n", {{"a", "", "c"}, {"", ""}, {""}}, {1, 3, 4}},
        {"byte order mark dropped",
         "\xEF\xBB\xBF"
         "date,item\n",
         {{"date", "item"}},
         {1}},
        {"Urdu text",
         "\xDA\xA9\xDA\xBE\xD8\xA7\xD9\x86\xD8\xA7,120\n",
         {{QString::fromUtf8("\xDA\xA9\xDA\xBE\xD8\xA7\xD9\x86\xD8\xA7"), "120"}},
         {1}},
        {"spaces kept", " a , b \n", {{" a ", " b "}}, {1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Csv::Table table = Csv::parse(c.text);
        ASSERT_TRUE(table.ok()) << table.error.toStdString();
        // Ends the test on a wrong count, since the loop below indexes table.rows directly.
        ASSERT_EQ(table.rows.size(), c.rows.size());
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(cellsOf(table, i), c.rows[i]);
            EXPECT_EQ(table.rows[i].line, c.lines[i]);
        }
    }
}

TEST(Csv, ReportsWhereTheTextIsMalformed)
{
    struct Case {
        QByteArray text;
        int line;
        const char *error;
    };
    const std::vector<Case> cases{
        {"a,b\n\"open\n,\n", 2, "a quoted field is not closed"},
        {"a,b\nx\"y,1\n", 2, "a quote inside an unquoted field"},
        {"a\n\"q\"x,1\n", 2, "text after a closing quote"},
        {"a\n\xff\xfe,1\n", 2, "the file is not UTF-8 text"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const Csv::Table table = Csv::parse(c.text);
        EXPECT_EQ(table.error.toStdString(), c.error);
        EXPECT_EQ(table.errorLine, c.line);
        // The good first line is dropped too: there is no partial table.
        EXPECT_TRUE(table.rows.empty());
    }
}

TEST(Csv, WritesQuotedAndGuardedCellsThatReadBackTheSame)
{
    struct Case {
        QString cell;
        // The cell as it stands in the file. A leading =, +, - or @ gets an apostrophe, unless the
        // cell is a number. '=already gets a second apostrophe, because reading back would
        // otherwise strip the one that belongs to the text; 'quoted looks like no guarded formula
        // and needs none.
        QByteArray written;
    };
    const std::vector<Case> cases{
        {"Tea", "Tea"},
        {"Tea, hot", "\"Tea, hot\""},
        {"say \"hi\"", R"("say ""hi""")"},
        {"two\nlines", "\"two\nlines\""},
        {" padded ", "\" padded \""},
        {"=SUM(A1:A2)", "'=SUM(A1:A2)"},
        {"+1 555", "'+1 555"},
        {"-cmd|x", "'-cmd|x"},
        {"@here", "'@here"},
        {"'=already", "''=already"},
        {"-12.5", "-12.5"}, // a number, not a formula
        {"'quoted", "'quoted"},
        {"", ""},
        {QString::fromUtf8("\xDA\xA9\xDA\xBE\xD8\xA7\xD9\x86\xD8\xA7"), "\xDA\xA9\xDA\xBE\xD8\xA7\xD9\x86\xD8\xA7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cell.toStdString());
        // The second cell keeps the row of the empty cell from being a blank line, which the
        // parser skips.
        const QByteArray row = Csv::formatRow({c.cell, QStringLiteral("x")});
        EXPECT_EQ(row, c.written + ",x\r\n");
        const Csv::Table back = Csv::parse(row);
        ASSERT_TRUE(back.ok());
        ASSERT_EQ(back.rows.size(), 1u);
        // Parsing takes off the quotes but not the guard, so this is a step of its own: '+1 555
        // comes out of the parser and becomes +1 555 here.
        EXPECT_EQ(Csv::unguardFormula(back.rows[0].cells[0]), c.cell);
    }
    // A cell from another program that never guarded stays as it is.
    EXPECT_EQ(Csv::unguardFormula(QStringLiteral("=1+1")), QStringLiteral("=1+1"));
}

// The encodings a file comes in: a byte order mark decides, otherwise the chosen one; a byte that
// does not decode is reported with its line.
TEST(Csv, DecodesByByteOrderMarkOrChoice)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        Csv::Encoding chosen;
        // Reported even when decoding fails, as the last two cases show.
        Csv::Encoding used;
        QString text;
        int errorLine; // 0: decoded
    };
    const QString cafe = QString::fromUtf8("a\nCaf\xC3\xA9");
    // The UTF-16 cases pass a length because their bytes hold zeros, where a C string would end.
    // Two bytes of mark and six characters of two bytes make 14; in the last case 7 cuts the b in
    // half.
    const std::vector<Case> cases{
        {"UTF-8 by default", "a\nCaf\xC3\xA9", Csv::Encoding::Auto, Csv::Encoding::Utf8, cafe, 0},
        {"UTF-16LE mark",
         QByteArray("\xFF\xFE"
                    "a\0\n\0C\0a\0f\0\xE9\0",
                    14),
         Csv::Encoding::Auto, Csv::Encoding::Utf16LE, cafe, 0},
        {"UTF-16BE mark beats a choice", QByteArray("\xFE\xFF\0a\0\n\0C\0a\0f\0\xE9", 14), Csv::Encoding::Windows1252,
         Csv::Encoding::Utf16BE, cafe, 0},
        {"Windows-1252 chosen, its euro sign", "a\nCaf\xE9 \x80", Csv::Encoding::Windows1252,
         Csv::Encoding::Windows1252, cafe + QString::fromUtf8(" \xE2\x82\xAC"), 0},
        {"ISO-8859-1 chosen", "a\nCaf\xE9", Csv::Encoding::Latin1, Csv::Encoding::Latin1, cafe, 0},
        {"not UTF-8", "a\nb\nCaf\xE9", Csv::Encoding::Auto, Csv::Encoding::Utf8, {}, 3},
        {"UTF-16 cut in a character",
         QByteArray("\xFF\xFE"
                    "a\0\n\0b",
                    7),
         Csv::Encoding::Auto,
         Csv::Encoding::Utf16LE,
         {},
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Csv::Decoded d = Csv::decode(c.bytes, c.chosen);
        EXPECT_EQ(d.encoding, c.used);
        // A failed decode gives an empty text, not the part before the bad byte.
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.errorLine, c.errorLine);
        EXPECT_EQ(d.ok(), c.errorLine == 0);
    }
}

TEST(Csv, FindsTheSeparatorOfTheHeader)
{
    struct Case {
        const char *text;
        QChar separator;
        std::vector<QStringList> rows;
    };
    // The header settles the separator, so 1,5 stays one cell under a header with semicolons. A
    // separator inside quotes does not count, a leading sep= line names the separator without
    // becoming a row, and a single column falls back to the comma.
    const std::vector<Case> cases{
        {"a;b;c\n1,5;2;3\n", u';', {{"a", "b", "c"}, {"1,5", "2", "3"}}},
        {"a\tb\n\"x;y\"\t2\n", u'\t', {{"a", "b"}, {"x;y", "2"}}},
        {"\"a;b\",c\n", u',', {{"a;b", "c"}}},
        {"sep=;\r\na,b;c\n", u';', {{"a,b", "c"}}},
        {"single\n", u',', {{"single"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const Csv::Table table = Csv::parseText(QString::fromUtf8(c.text));
        ASSERT_TRUE(table.ok()) << table.error.toStdString();
        EXPECT_EQ(table.separator, c.separator);
        ASSERT_EQ(table.rows.size(), c.rows.size());
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(table.rows[i].cells, c.rows[i]);
    }
    // The line after "sep=" is line 2.
    EXPECT_EQ(Csv::parseText(u"sep=;\na;b\n").rows.front().line, 2);
}

} // namespace
