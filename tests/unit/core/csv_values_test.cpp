/*
 * Checks how the CSV reader's helpers turn text from a spreadsheet into dates, times and amounts.
 * The parse functions return an empty optional for text they refuse, and the tables mark such rows
 * with an empty string or NaN. The find functions look at a whole column first and settle the date
 * order or number style, which the parse functions then take as an argument. Much of the checking
 * concerns text that could be read in two ways, where a refusal is expected in place of a guess.
 */
#include "core/csv_values.h"

#include <gtest/gtest.h>

using CsvValues::DateOrder;
using CsvValues::NumberStyle;

namespace {

TEST(CsvValues, ReadsDatesInEachOrder)
{
    struct Case {
        const char *text;
        DateOrder order;
        const char *date; // "" when refused
    };
    // Under Auto, 15/03/2025 and 03/15/2025 each have one possible reading, 03/04/2025 has two and
    // is refused, and 04/04/2025 gives the same day both ways. A year in front or a month's name
    // settles the order even against the one asked for. Mixed separators, years of two digits and
    // days that do not exist are refused.
    const std::vector<Case> cases{
        {"2025-03-15", DateOrder::Auto, "2025-03-15"},
        {"2025-3-5", DateOrder::DMY, "2025-03-05"},
        {"15/03/2025", DateOrder::Auto, "2025-03-15"},
        {"03/15/2025", DateOrder::Auto, "2025-03-15"},
        {"03/04/2025", DateOrder::Auto, ""},
        {"04/04/2025", DateOrder::Auto, "2025-04-04"},
        {"03/04/2025", DateOrder::DMY, "2025-04-03"},
        {"03/04/2025", DateOrder::MDY, "2025-03-04"},
        {"15.03.2025", DateOrder::DMY, "2025-03-15"},
        {"15-03-2025", DateOrder::DMY, "2025-03-15"},
        {"15/03/2025", DateOrder::MDY, ""},
        {"03/04/2025", DateOrder::YMD, ""},
        {"2025/03/15", DateOrder::YMD, "2025-03-15"},
        {"2025/03/15", DateOrder::Auto, "2025-03-15"},
        {"15/03-2025", DateOrder::DMY, ""},
        {"15/03/25", DateOrder::DMY, ""},
        {"31/02/2025", DateOrder::DMY, ""},
        {"15 Mar 2025", DateOrder::Auto, "2025-03-15"},
        {"15-mar-2025", DateOrder::MDY, "2025-03-15"},
        {"March 15, 2025", DateOrder::Auto, "2025-03-15"},
        {"Sept 1 2025", DateOrder::Auto, "2025-09-01"},
        {"15 Mai 2025", DateOrder::Auto, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto date = CsvValues::parseDate(QString::fromLatin1(c.text), c.order);
        // A refused date becomes an empty string, so one comparison serves both kinds of row.
        EXPECT_EQ(date ? date->toString(Qt::ISODate).toStdString() : std::string(), c.date);
    }
}

TEST(CsvValues, ReadsTimesAndDateTimes)
{
    struct Case {
        const char *text;
        const char *time; // "" when refused
    };
    // Twelve is the special hour: 12:30 AM is 00:30 and 12:30 p.m. stays 12:30. An hour of 13 with
    // PM is refused, and a fraction of a second keeps three digits.
    const std::vector<Case> cases{
        {"09:05 PM", "21:05:00.000"},
        {"9:05 pm", "21:05:00.000"},
        {"09:05:07 AM", "09:05:07.000"},
        {"12:30 AM", "00:30:00.000"},
        {"12:30 p.m.", "12:30:00.000"},
        {"21:05", "21:05:00.000"},
        {"21:05:09", "21:05:09.000"},
        {"21:05:09.1234", "21:05:09.123"},
        {"13:00 PM", ""},
        {"24:00", ""},
        {"9.05", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto time = CsvValues::parseTime(QString::fromLatin1(c.text));
        EXPECT_EQ(time ? time->toString(QStringLiteral("HH:mm:ss.zzz")).toStdString() : std::string(), c.time);
    }
    const auto withTime = CsvValues::parseDateTime(u"15/03/2025 2:05 PM", DateOrder::DMY);
    ASSERT_TRUE(withTime);
    EXPECT_EQ(withTime->date, QDate(2025, 3, 15));
    EXPECT_EQ(withTime->time, QTime(14, 5));
    const auto isoT = CsvValues::parseDateTime(u"2025-03-15T14:05:09", DateOrder::Auto);
    ASSERT_TRUE(isoT);
    EXPECT_EQ(isoT->time, QTime(14, 5, 9));
    // A good date does not save the value: text after it that is no time refuses the whole.
    EXPECT_FALSE(CsvValues::parseDateTime(u"2025-03-15 lunch", DateOrder::Auto));
}

TEST(CsvValues, TheWholeFileDecidesTheDateOrder)
{
    using L = QStringList;
    // One value can settle the column: 15 cannot be a month, so 03/04/2025 beside it is read day
    // first too.
    EXPECT_EQ(CsvValues::findDateOrder(L{"03/04/2025", "15/04/2025 10:00"}).order, DateOrder::DMY);
    EXPECT_EQ(CsvValues::findDateOrder(L{"03/04/2025", "04/15/2025"}).order, DateOrder::MDY);
    // The example must be a date the user has to decide about. 05/05/2025 reads the same both
    // ways, the ISO date needs no order and x is no date, so 03/04/2025 is named.
    const auto open = CsvValues::findDateOrder(L{"05/05/2025", "03/04/2025", "2025-01-02", "x"});
    EXPECT_TRUE(open.ambiguous);
    EXPECT_EQ(open.example, "03/04/2025");
    // Here each value settles the order by itself but the two disagree, so both are shown.
    const auto mixed = CsvValues::findDateOrder(L{"15/04/2025", "04/15/2025"});
    EXPECT_TRUE(mixed.conflicting);
    EXPECT_EQ(mixed.example, "15/04/2025 and 04/15/2025");
    const auto none = CsvValues::findDateOrder(L{"2025-01-02", "05/05/2025"});
    EXPECT_FALSE(none.ambiguous || none.conflicting);
    EXPECT_EQ(none.order, DateOrder::Auto);
}

TEST(CsvValues, ReadsAmountsInTheFilesNumberStyle)
{
    struct Case {
        const char *text;
        NumberStyle style;
        // NaN is not equal to itself, so the loop has to ask std::isnan and cannot compare.
        double value; // NaN when refused
    };
    const double no = std::nan("");
    // The style decides what a mark means: 1.250 is 1250 in the Comma style, where the point
    // groups thousands, and 40.50 is refused there because its last group has two digits.
    const std::vector<Case> cases{
        {"1,250.50", NumberStyle::Point, 1250.5},
        {"1250.50", NumberStyle::Point, 1250.5},
        {"-1,250", NumberStyle::Point, -1250},
        {" 40 ", NumberStyle::Point, 40},
        {"1e3", NumberStyle::Point, 1000},
        {".5", NumberStyle::Point, 0.5},
        {"12,50", NumberStyle::Point, no},
        {"1,2345.0", NumberStyle::Point, no},
        {"1.250,50", NumberStyle::Comma, 1250.5},
        {"1 250,50", NumberStyle::Comma, 1250.5},
        {"40,5", NumberStyle::Comma, 40.5},
        {"1.250", NumberStyle::Comma, 1250},
        {"40.50", NumberStyle::Comma, no},
        {"lots", NumberStyle::Point, no},
        {"", NumberStyle::Comma, no},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = CsvValues::parseNumber(QString::fromUtf8(c.text), c.style);
        if (std::isnan(c.value))
            EXPECT_FALSE(value) << *value;
        else
            EXPECT_EQ(value.value_or(no), c.value);
    }
    using L = QStringList;
    EXPECT_EQ(CsvValues::findNumberStyle(L{"1.250,00", "40"}), NumberStyle::Comma);
    EXPECT_EQ(CsvValues::findNumberStyle(L{"\u20B91,25,000.50", "(40)"}), NumberStyle::Point);
    EXPECT_EQ(CsvValues::findNumberStyle(L{"1,250", "40"}), NumberStyle::Point);
    // 1,250.00 can only be the Point style, so it decides for the column even though 40,50 looks
    // like a decimal comma.
    EXPECT_EQ(CsvValues::findNumberStyle(L{"40,50", "1,250.00"}), NumberStyle::Point);
}

// Amounts as Google Sheets and Excel write them in India and Pakistan: lakh and crore grouping,
// the rupee's sign and codes on either side, and parentheses for a negative amount; a grouping
// that is neither thousands nor lakhs is refused with the reason.
TEST(CsvValues, ReadsRupeeAmountsAsSouthAsianSpreadsheetsWriteThem)
{
    const double no = std::nan("");
    // A minus sign and parentheses each make an amount negative, but both together are refused, as
    // are two currency marks or a mark with no digits. 1,2,345 fits neither way of grouping.
    const struct {
        const char *text;
        double value; // NaN when refused
    } cases[] = {
        {"1,25,000.50", 125000.5},
        {"12,34,567", 1234567},
        {"1,00,00,000", 10000000}, // a crore
        {"10,00,000.75", 1000000.75},
        {"\u20B91,250.75", 1250.75},
        {"\u20B9 1,25,000", 125000},
        {"1,250.75 \u20B9", 1250.75},
        {"Rs 1,250", 1250},
        {"Rs.1,250.50", 1250.5},
        {"rs. 40", 40},
        {"PKR 1,25,000", 125000},
        {"1,250 PKR", 1250},
        {"INR1250", 1250},
        {"-\u20B9500", -500},
        {"\u20B9-500", -500},
        {"(1,250.00)", -1250},
        {"(\u20B91,250)", -1250},
        {"\u20B9(1,250)", -1250},
        {"Rs (500)", -500},
        {"-(500)", no},
        {"Rs 5 PKR", no},
        {"\u20B9", no},
        {"()", no},
        {"1,2,345", no},
        {"12,3456", no},
        {"123,45,678", no},
        {"USD 40", no},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The rupee sign takes three bytes in UTF-8, so reading the text as Latin-1 would give
        // three wrong characters.
        const auto value = CsvValues::parseNumber(QString::fromUtf8(c.text), NumberStyle::Point);
        if (std::isnan(c.value))
            EXPECT_FALSE(value) << *value;
        else
            EXPECT_EQ(value.value_or(no), c.value);
    }
    // The reason is given only for bad grouping. Correct grouping and text that is no number both
    // give an empty string, so that alone does not mean the amount can be read.
    EXPECT_EQ(CsvValues::groupingProblem(u"1,2,345"),
              "its digits are grouped neither by thousands (1,234,567) nor by lakhs (12,34,567)");
    EXPECT_EQ(CsvValues::groupingProblem(u"\u20B912,3456"), CsvValues::groupingProblem(u"1,2,345"));
    EXPECT_EQ(CsvValues::groupingProblem(u"1,25,000"), "");
    EXPECT_EQ(CsvValues::groupingProblem(u"abc"), "");
}

} // namespace
