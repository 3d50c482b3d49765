#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

// Dates, times of day and amounts as spreadsheets and banks write them in a CSV or QIF file. Which
// day/month order and which decimal mark a file uses is decided once for the whole file, never row
// by row: "03/04/2025" means the same in every row of one file.
namespace CsvValues {

// DMY 15/03/2025, MDY 03/15/2025, YMD 2025/03/15. Auto: only what no order can change is read.
enum class DateOrder { Auto, DMY, MDY, YMD };
// "DMY", "MDY", "YMD"; "automatic" for Auto.
QString dateOrderName(DateOrder order);
// Those names in any case ("auto" too).
std::optional<DateOrder> dateOrderNamed(const QString &name);
// "DD/MM/YYYY" and so on: how a user is told the order.
QString dateOrderPattern(DateOrder order);

// What a file's dates say about its order.
struct OrderFinding {
    DateOrder order = DateOrder::Auto; // the order the dates require, Auto when none does
    bool ambiguous = false;            // numeric dates that either day/month order reads
    bool conflicting = false;          // some dates need DMY and others MDY
    QString example;                   // an ambiguous date ("03/04/2025"), or the date that conflicts
};
// Looks at every cell (a date, or a date and a time); cells that are no date are passed over.
OrderFinding findDateOrder(const QStringList &cells);

// A date: ISO 2025-03-15; d/M/yyyy, M/d/yyyy or yyyy/M/d with "/", "." or "-" by `order` (only
// the unambiguous ones under Auto); "15 Mar 2025", "15-Mar-2025", "Mar 15, 2025". Four-digit years.
std::optional<QDate> parseDate(QStringView text, DateOrder order);
// A time of day: 21:05, 21:05:09, 21:05:09.123, 9:05 PM, 09:05:09 pm.
std::optional<QTime> parseTime(QStringView text);
// A date, then optionally "T" or spaces and a time of day (midnight when there is none).
struct DateTime {
    QDate date;
    QTime time; // valid; 00:00 when the text had no time
    bool hadTime = false;
};
std::optional<DateTime> parseDateTime(QStringView text, DateOrder order);

// Point: 1,250.50 (commas group thousands). Comma: 1.250,50 (points or spaces group thousands).
enum class NumberStyle { Auto, Point, Comma };
// Comma when a cell can only be read with a decimal comma ("40,5", "1.250,00") and none only with
// a point; otherwise Point.
NumberStyle findNumberStyle(const QStringList &cells);
// A number in that style (Auto reads as Point): a sign, digits grouped by threes, by lakhs and
// crores (12,34,567.50) or not, a fraction; spaces around are ignored. The rupee's sign and codes
// (₹, Rs, Rs., PKR, INR) may stand before or after it, and parentheses make it negative
// ("(1,250.00)").
std::optional<double> parseNumber(QStringView text, NumberStyle style);
// Why a number written with grouping commas is refused: its groups fit neither thousands nor
// lakhs ("1,2,345", "12,3456"). Empty for any other text.
QString groupingProblem(QStringView text);

} // namespace CsvValues
