#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTime>

#include <optional>

// The one place where dates and numbers become text for the user: ICU with the CLDR data of the
// en_US locale, the only locale the application supports.
namespace Formatting {

// Date patterns the application uses.
inline constexpr char16_t DateKey[] = u"yyyy-MM-dd";
inline constexpr char16_t TimeOfDay[] = u"hh:mm a";
inline constexpr char16_t Weekday[] = u"EEEE";
inline constexpr char16_t DayMonthYearDashed[] = u"dd-MM-yyyy";
inline constexpr char16_t MonthDay[] = u"MMM dd";
inline constexpr char16_t MonthDayYear[] = u"MMM dd, yyyy";
inline constexpr char16_t MonthYearLong[] = u"MMMM yyyy";
inline constexpr char16_t MonthYear[] = u"MMM yyyy";
inline constexpr char16_t Year[] = u"yyyy";
inline constexpr char16_t DayMonth[] = u"dd MMM";
inline constexpr char16_t DayMonthYear[] = u"dd MMM yyyy";
inline constexpr char16_t DayMonthFile[] = u"dd_MMM";
inline constexpr char16_t MonthYearFile[] = u"MMM_yyyy";
inline constexpr char16_t ShortDate[] = u"dd/MM/yy";
inline constexpr char16_t DateTimeLong[] = u"dd MMM yyyy, hh:mm a";
// Console lines only: a local date-time down to the millisecond.
inline constexpr char16_t DebugDateTime[] = u"yyyy-MM-dd HH:mm:ss.SSS";

// A local date-time in the given CLDR pattern (local time zone).
QString dateTime(const QDateTime &value, QStringView pattern);
// A calendar date in the given pattern; independent of the time zone.
QString date(QDate value, QStringView pattern);
// A time of day in the given pattern.
QString time(QTime value, QStringView pattern = TimeOfDay);

// Parses text in the given pattern as a calendar date (strict, whole text); nullopt otherwise.
std::optional<QDate> parseDate(const QString &text, QStringView pattern = DateKey);
// Parses a time of day in "hh:mm a"; nullopt when it does not parse.
std::optional<QTime> parseTime(const QString &text, QStringView pattern = TimeOfDay);

// A number in a CLDR decimal pattern such as "#,##0.###" or "#,###".
QString decimal(double value, QStringView pattern);
// "Rs 1,250.00": the en_US currency form with the symbol "Rs " and two decimals.
QString rupees(double value);
// "Rs. 1,250": the report form, symbol "Rs. " and no decimals.
QString reportRupees(double value);

// "a, b, c and 2 more": the first few names of a list, for a message that has room for a few.
QString someNames(const QStringList &names);

// Switches the local time zone of the whole process (IANA id such as "Europe/Berlin"); for tests
// that pin a zone. Formatters built before the switch are dropped.
void setTimeZone(const QByteArray &ianaId);

} // namespace Formatting
