#pragma once

#include "core/formatting.h"

#include <QString>

#include <cmath>

// The insights' numbers and dates as the user reads them.
namespace InsightsTexts {

// Whole amounts with thousands separators: "1,250", "0".
inline QString amount(double value)
{
    const double whole = std::round(value);
    return Formatting::decimal(whole == 0 ? 0.0 : whole, u"#,##0");
}

// A date key as "03 Dec 2026"; the key itself when it is not a date.
inline QString dateText(const QString &key)
{
    const auto date = Formatting::parseDate(key);
    return date ? Formatting::date(*date, Formatting::DayMonthYear) : key;
}

} // namespace InsightsTexts
