#pragma once

#include <QString>
#include <QStringList>

#include <cmath>

// The range of money an entry can hold. Beyond it a typed amount is refused and a stored one counts
// 0, so that no sum overflows, shows NaN or infinity, or leaves the range of a 64-bit integer.
namespace Amounts {

inline constexpr double Limit = 1e12;

inline bool countable(double value)
{
    return std::isfinite(value) && std::fabs(value) <= Limit;
}
// What a stored amount adds to a sum; +0 for -0 too, so that no total reads "-0".
inline double counted(double value)
{
    return countable(value) ? value + 0.0 : 0.0;
}

// "1,000,000,000,000"
QString limitText();
// The screen's words when a typed amount is beyond the limit; empty when it is within.
QString tooLarge(double value);
// The stored text of an amount that does not count, for the notice that names it: "1e+308".
QString storedText(double value);
// The bar that names stored amounts that count 0: "1 cash-book amount is too large to count, kept
// as stored and counted as 0: …"; empty when there are none.
QString uncountedNotice(const QStringList &named, const QString &one, const QString &many);
// The same for stored amounts that are no number at all: "1 cash-book amount is not a number, kept
// as stored and counted as 0: …".
QString unreadNotice(const QStringList &named, const QString &one, const QString &many);

} // namespace Amounts
