/*
 * Reads the text of cells as dates, times and numbers, and works out from a list of cells which
 * date order or number style they are written in. A date cell is first cut at its time of day;
 * each part is then matched against fixed patterns and checked against the calendar or the clock.
 * An amount first loses its rupee mark and parentheses in plainNumber, then has to fit the pattern
 * of one style before it is converted. The order and style that the find functions report are what
 * parseDate and parseNumber take. Text that doesn't fit gives an empty result, not a guess. The
 * patterns are built on first use and kept.
 */
#include "core/csv_values.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace CsvValues {

namespace {

const QRegularExpression &isoDate()
{
    static const QRegularExpression re(QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2})$)"));
    return re;
}

// Three numbers split by one of / . - (the same twice).
const QRegularExpression &numericDate()
{
    static const QRegularExpression re(QStringLiteral(R"(^(\d{1,4})([/.-])(\d{1,2})\2(\d{1,4})$)"));
    return re;
}

// "5 Mar 2024", "5-March-2024" or "5 Sept. 2024". The pattern takes any word of three to nine
// letters; monthNamed decides whether it is a month.
const QRegularExpression &dayMonthName()
{
    static const QRegularExpression re(QStringLiteral(R"(^(\d{1,2})[ -]([A-Za-z]{3,9})\.?[ -](\d{4})$)"));
    return re;
}

// "March 5, 2024" or "Mar. 5 2024", with the same loose word for the month.
const QRegularExpression &monthNameDay()
{
    static const QRegularExpression re(QStringLiteral(R"(^([A-Za-z]{3,9})\.? (\d{1,2}),? (\d{4})$)"));
    return re;
}

// Where a time of day begins after a date: "T" or spaces, then h:mm.
const QRegularExpression &timeAfterDate()
{
    // The lookahead leaves the digits in the time part, and it keeps the spaces inside "5 Mar 2024
    // 10:30" from splitting the date: only the last one is followed by h:mm.
    static const QRegularExpression re(QStringLiteral(R"((?:T|\s+)(?=\d{1,2}:\d{2}))"));
    return re;
}

// The month from 1 to 12 for a full English name, its first three letters or "sept", in any case.
// 0 means no month, which the callers test as false.
int monthNamed(const QString &name)
{
    static const QStringList months{QStringLiteral("january"), QStringLiteral("february"), QStringLiteral("march"),
                                    QStringLiteral("april"),   QStringLiteral("may"),      QStringLiteral("june"),
                                    QStringLiteral("july"),    QStringLiteral("august"),   QStringLiteral("september"),
                                    QStringLiteral("october"), QStringLiteral("november"), QStringLiteral("december")};
    const QString n = name.toLower();
    for (int i = 0; i < months.size(); ++i)
        if (n == months[i] || n == months[i].left(3) || (i == 8 && n == u"sept"))
            return i + 1;
    return 0;
}

// Refuses days the calendar doesn't have, such as 31 February, so the patterns need only check the
// shape.
std::optional<QDate> dateOf(int year, int month, int day)
{
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// The date part and the time part of a cell (the time part empty when there is none).
std::pair<QStringView, QStringView> splitDateTime(QStringView text)
{
    const auto m = timeAfterDate().match(text);
    if (!m.hasMatch())
        return {text, {}};
    // The separator itself is dropped. Both parts are views into the caller's text, which must
    // outlive them.
    return {text.first(m.capturedStart()), text.sliced(m.capturedEnd())};
}

// Digits grouped by thousands (1,234,567) or, as in India and Pakistan, by lakhs and crores: the
// last three digits, then pairs (12,34,567; 1,00,00,000).
const QRegularExpression &pointNumber()
{
    static const QRegularExpression re(
        QStringLiteral(R"(^[+-]?((\d{1,3}(,\d{3})+|\d{1,2}(,\d{2})+,\d{3}|\d+)(\.\d+)?|\.\d+)([eE][+-]?\d+)?$)"));
    return re;
}

// The decimal comma: "1.250,50", "1 250,50" (also with no-break spaces), "12.34.567" or ",5".
// Unlike the point style, it takes no exponent.
const QRegularExpression &commaNumber()
{
    static const QRegularExpression re(QStringLiteral(
        R"(^[+-]?(\d{1,3}([. \x{00A0}\x{202F}]\d{3})+|\d{1,2}(\.\d{2})+\.\d{3}|\d+)(,\d+)?$|^[+-]?,\d+$)"));
    return re;
}

// The rupee's sign and codes, before or after the number, with or without a space.
const QRegularExpression &currencyMark()
{
    static const QRegularExpression re(
        QStringLiteral(R"(^(?:\x{20B9}|rs\.?|pkr|inr)\s*|\s*(?:\x{20B9}|rs\.?|pkr|inr)$)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The number a cell writes, without a rupee sign or code, and with an amount in parentheses
// ("(1,250.00)", as accounts write a debit) turned into a minus. Empty when the cell is not of
// that shape (both a minus and parentheses, two signs).
QString plainNumber(QStringView cell)
{
    QString t = cell.trimmed().toString();
    bool parenthesised = false;
    const auto takeParentheses = [&] {
        if (t.size() >= 2 && t.startsWith(u'(') && t.endsWith(u')')) {
            t = t.mid(1, t.size() - 2).trimmed();
            return true;
        }
        return false;
    };
    // Parentheses are looked for before and after the mark is removed, so "(Rs 500)" and "Rs
    // (500)" both give "-500". The sign is likewise taken on either side of the mark: "-Rs 500"
    // and "Rs -500".
    parenthesised = takeParentheses();
    QString sign;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        sign = t.left(1);
        t = t.mid(1).trimmed();
    }
    // One mark at most: "Rs 5 PKR" is no amount.
    int marks = 0;
    for (auto it = currencyMark().globalMatch(t); it.hasNext(); it.next())
        ++marks;
    if (marks > 1)
        return {};
    t.remove(currencyMark());
    if (!parenthesised)
        parenthesised = takeParentheses();
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        if (!sign.isEmpty())
            return {};
        sign = t.left(1);
        t = t.mid(1);
    }
    if (parenthesised) {
        if (!sign.isEmpty())
            return {};
        sign = QStringLiteral("-");
    }
    return t.isEmpty() ? QString() : sign + t;
}

// Digits alone, perhaps signed: a whole number either style reads alike.
bool isPlainInteger(QStringView text)
{
    if (text.startsWith(u'-') || text.startsWith(u'+'))
        text = text.sliced(1);
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

QString dateOrderName(DateOrder order)
{
    switch (order) {
    case DateOrder::DMY:
        return QStringLiteral("DMY");
    case DateOrder::MDY:
        return QStringLiteral("MDY");
    case DateOrder::YMD:
        return QStringLiteral("YMD");
    case DateOrder::Auto:
        break;
    }
    return QStringLiteral("automatic");
}

// Takes back each name dateOrderName gives, "automatic" included, in any case.
std::optional<DateOrder> dateOrderNamed(const QString &name)
{
    const QString n = name.trimmed().toUpper();
    if (n == u"DMY")
        return DateOrder::DMY;
    if (n == u"MDY")
        return DateOrder::MDY;
    if (n == u"YMD")
        return DateOrder::YMD;
    if (n == u"AUTO" || n == u"AUTOMATIC")
        return DateOrder::Auto;
    return std::nullopt;
}

QString dateOrderPattern(DateOrder order)
{
    switch (order) {
    case DateOrder::DMY:
        return QStringLiteral("DD/MM/YYYY");
    case DateOrder::MDY:
        return QStringLiteral("MM/DD/YYYY");
    case DateOrder::YMD:
    case DateOrder::Auto:
        break;
    }
    return QStringLiteral("YYYY-MM-DD");
}

// Looks for dates that can be read in one order only. "25/03/2024" has to be day first and
// "03/25/2024" month first; one such cell settles the order for the list, while one of each is a
// conflict. "05/03/2024" fits both and is kept as an example of the doubt; "05/05/2024" says
// nothing, as both orders give the same day.
OrderFinding findDateOrder(const QStringList &cells)
{
    OrderFinding finding;
    QString dmyExample, mdyExample;
    for (const QString &cell : cells) {
        const QStringView date = splitDateTime(QStringView(cell).trimmed()).first;
        const auto m = numericDate().match(date);
        // Dates with the year first or a short year are no evidence between DMY and MDY.
        if (!m.hasMatch() || m.capturedLength(1) == 4 || m.capturedLength(4) != 4)
            continue;
        const int a = m.capturedView(1).toInt(), b = m.capturedView(3).toInt();
        if (a > 12 && b <= 12 && dmyExample.isEmpty())
            dmyExample = date.toString();
        else if (b > 12 && a <= 12 && mdyExample.isEmpty())
            mdyExample = date.toString();
        else if (a <= 12 && b <= 12 && a != b && finding.example.isEmpty())
            finding.example = date.toString();
    }
    if (!dmyExample.isEmpty() && !mdyExample.isEmpty()) {
        finding.conflicting = true;
        finding.example = dmyExample + QStringLiteral(" and ") + mdyExample;
    } else if (!dmyExample.isEmpty()) {
        finding.order = DateOrder::DMY;
    } else if (!mdyExample.isEmpty()) {
        finding.order = DateOrder::MDY;
    } else {
        // Ambiguous only if some cell really reads differently in the two orders; a list without
        // such dates is not.
        finding.ambiguous = !finding.example.isEmpty();
    }
    return finding;
}

// The order matters only for numeric dates with the year last. Under Auto, "25/03/2024" is 25
// March, but "05/03/2024" is refused because it could be 5 March or May 3.
std::optional<QDate> parseDate(QStringView text, DateOrder order)
{
    text = text.trimmed();
    // Must come before numericDate, which also matches "2024-03-05" and would refuse it under DMY
    // or MDY. With slashes or points, a year-first date is refused under those two orders.
    if (const auto m = isoDate().match(text); m.hasMatch())
        return dateOf(m.capturedView(1).toInt(), m.capturedView(2).toInt(), m.capturedView(3).toInt());
    if (const auto m = numericDate().match(text); m.hasMatch()) {
        const int a = m.capturedView(1).toInt(), b = m.capturedView(3).toInt(), c = m.capturedView(4).toInt();
        if (m.capturedLength(1) == 4) {
            // Year first is read as year, month, day whatever the order: no file writes YDM.
            if (order == DateOrder::DMY || order == DateOrder::MDY)
                return std::nullopt;
            return dateOf(a, b, c);
        }
        // A short year, as in "05/03/24", is refused, so no century is assumed.
        if (m.capturedLength(4) != 4)
            return std::nullopt;
        switch (order) {
        case DateOrder::DMY:
            return dateOf(c, b, a);
        case DateOrder::MDY:
            return dateOf(c, a, b);
        case DateOrder::YMD:
            return std::nullopt;
        case DateOrder::Auto:
            break;
        }
        // Without an order only what both orders read alike, or only one can read.
        if (a == b || (a > 12 && b <= 12))
            return dateOf(c, b, a);
        if (b > 12 && a <= 12)
            return dateOf(c, a, b);
        return std::nullopt;
    }
    if (const auto m = dayMonthName().match(text); m.hasMatch()) {
        if (const int month = monthNamed(m.captured(2)))
            return dateOf(m.capturedView(3).toInt(), month, m.capturedView(1).toInt());
        return std::nullopt;
    }
    if (const auto m = monthNameDay().match(text); m.hasMatch()) {
        if (const int month = monthNamed(m.captured(1)))
            return dateOf(m.capturedView(3).toInt(), month, m.capturedView(2).toInt());
    }
    return std::nullopt;
}

std::optional<QTime> parseTime(QStringView text)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^(\d{1,2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?\s*(?:([AaPp])\.?[Mm]\.?)?$)"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    int hour = m.capturedView(1).toInt();
    const int minute = m.capturedView(2).toInt();
    const int second = m.capturedLength(3) > 0 ? m.capturedView(3).toInt() : 0;
    // Padded or cut to three digits: ".5" becomes "500", or 500 ms, and ".123456" becomes 123 ms.
    const int ms = m.capturedLength(4) > 0 ? (m.captured(4) + QStringLiteral("00")).left(3).toInt() : 0;
    if (m.capturedLength(5) > 0) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // 12 AM becomes 0 and 12 PM becomes 12, while 1 PM becomes 13. Hours outside 1 to 12 were
        // refused above, so "13:00 PM" is no time.
        hour = hour % 12 + (m.captured(5).toLower() == u"p" ? 12 : 0);
    }
    const QTime time(hour, minute, second, ms);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// A bad time refuses the whole cell, even when its date is good; so does a zone after the time, as
// in "10:30:00Z".
std::optional<DateTime> parseDateTime(QStringView text, DateOrder order)
{
    const auto [datePart, timePart] = splitDateTime(text.trimmed());
    const auto date = parseDate(datePart, order);
    if (!date)
        return std::nullopt;
    // The false tells a date without a time from one written with 00:00.
    if (timePart.isEmpty())
        return DateTime{*date, QTime(0, 0), false};
    const auto time = parseTime(timePart);
    if (!time)
        return std::nullopt;
    return DateTime{*date, *time, true};
}

// "1.250,50" fits the comma style only and "1,250.50" the point style only. "1.250" fits both with
// different values, 1250 or 1.25, so it decides nothing. Without evidence, or with evidence for
// both, the answer is Point.
NumberStyle findNumberStyle(const QStringList &cells)
{
    bool commaOnly = false, pointOnly = false;
    for (const QString &cell : cells) {
        const QString text = plainNumber(cell);
        if (isPlainInteger(text))
            continue; // both styles read it alike
        const bool point = pointNumber().match(text).hasMatch();
        const bool comma = commaNumber().match(text).hasMatch();
        commaOnly = commaOnly || (comma && !point);
        pointOnly = pointOnly || (point && !comma);
    }
    return commaOnly && !pointOnly ? NumberStyle::Comma : NumberStyle::Point;
}

// Explains why the point style refuses a number with commas, such as "1,23,45". Empty when the
// grouping is good or the cell is not digits split by commas.
QString groupingProblem(QStringView text)
{
    static const QRegularExpression grouped(QStringLiteral(R"(^[+-]?\d+(,\d+)+(\.\d+)?$)"));
    const QString plain = plainNumber(text);
    if (!grouped.match(plain).hasMatch() || pointNumber().match(plain).hasMatch())
        return {};
    return QStringLiteral("its digits are grouped neither by thousands (1,234,567) nor by lakhs (12,34,567)");
}

// The shape is checked before the grouping is removed; otherwise "1,2,3" would pass as 123. The
// empty text plainNumber gives for a malformed amount matches neither pattern and is refused here.
std::optional<double> parseNumber(QStringView text, NumberStyle style)
{
    const QString trimmed = plainNumber(text);
    QString plain;
    if (style == NumberStyle::Comma) {
        if (!commaNumber().match(trimmed).hasMatch())
            return std::nullopt;
        // "1.250,50" becomes "1250.50": grouping is dropped and the comma turns into a point.
        for (const QChar c : trimmed)
            if (c != u'.' && !c.isSpace() && c != QChar(0x202F))
                plain += c == u',' ? u'.' : c;
    } else {
        if (!pointNumber().match(trimmed).hasMatch())
            return std::nullopt;
        plain = trimmed;
        plain.remove(u',');
    }
    bool ok = false;
    // The C locale reads the point as the decimal sign whatever the user's own locale. A value too
    // large for a double, such as "1e999", is refused.
    const double value = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace CsvValues
