#pragma once

#include <QDate>
#include <QString>

#include <optional>

// Date and time arithmetic of the date and time pickers. Everything works on calendar dates
// (QDate), never on local midnights: in zones where a DST change skips midnight (America/Santiago,
// Africa/Cairo, ...) a midnight-based day can land on the evening before.
namespace DatePicking {

// The earliest date the pickers offer.
QString earliestKey();
// Today's date key by the injected clock.
QString todayKey();

// "yyyy-MM-dd" of a date; empty for an invalid date.
QString keyOf(QDate date);
// The key of a day given as year, zero-based month and day of the month; empty when no such day.
QString keyOf(int year, int month0, int day);
// The date of a well-formed key; nullopt otherwise.
std::optional<QDate> dateOf(const QString &key);

// The key n calendar days after key (before when n < 0); empty for a malformed key.
QString shiftDay(const QString &key, int days);
// The key n months after key; the day is cut to the length of the target month.
QString shiftMonth(const QString &key, int months);
// Whether key is well formed and lies within [minKey, maxKey]; both ends belong.
bool isAllowed(const QString &key, const QString &minKey, const QString &maxKey);
// Key moved into [minKey, maxKey]; a malformed key becomes maxKey.
QString clamp(const QString &key, const QString &minKey, const QString &maxKey);
// Whether any day of the month that holds key lies within [minKey, maxKey].
bool monthReachable(const QString &key, const QString &minKey, const QString &maxKey);
// "September 2026" for a year and a zero-based month.
QString monthTitle(int year, int month0);
// What a screen reader says for a day of the picker: "Thursday, March 5, 2026"; "" for no date.
QString spokenDate(const QString &key);

// A time of day on a 12-hour dial.
struct TimeParts {
    int hour12 = 12; // 1 ... 12
    int minute = 0;
    bool pm = false;
    bool operator==(const TimeParts &) const = default;
};
// "hh:mm a" of the dial's values; empty when they are out of range.
QString timeText(int hour12, int minute, bool pm);
// The dial's values of a time written "hh:mm a"; nullopt when it does not parse.
std::optional<TimeParts> timeParts(const QString &text);
// The current time of day by the injected clock, in "hh:mm a".
QString currentTimeText();
// A dial number written with two digits ("07").
QString twoDigits(int value);

} // namespace DatePicking
