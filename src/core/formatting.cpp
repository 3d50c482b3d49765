/*
 * Turns dates, times and numbers into en_US text through ICU, and reads dates and times back. Each
 * call takes its formatter from a cache of its own thread, keyed by pattern; a pattern ICU refuses
 * gives null, which callers turn into an empty string or nullopt. Calendar dates and times of day
 * travel as UTC instants in both directions, so the local zone cannot shift them, while dateTime()
 * formats in local time. setTimeZone() raises a shared counter, and each thread drops its date
 * formatters when it next asks for one.
 */
#include "core/formatting.h"

#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QRegularExpression>
#include <QTimeZone>

#include <atomic>
#include <ctime>
#include <map>
#include <memory>

namespace {

const icu::Locale &enUS()
{
    static const icu::Locale locale("en", "US");
    return locale;
}

icu::UnicodeString toIcu(QStringView s)
{
    // Both sides hold UTF-16, so the units are copied as they are; the length counts units, not
    // characters.
    return icu::UnicodeString(reinterpret_cast<const UChar *>(s.utf16()), int32_t(s.size()));
}

QString fromIcu(const icu::UnicodeString &s)
{
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

// Formatters are costly to build; one per pattern, per kind, per thread.
enum class Zone { Local, Utc };

// Counts zone switches. A thread whose own count differs still holds formatters built for the
// former zone.
std::atomic<int> zoneGeneration{0};

// The pointer belongs to this thread's cache and dies at the thread's first call after a zone
// switch, so use it at once and never hand it to another thread.
icu::SimpleDateFormat *dateFormat(QStringView pattern, Zone zone)
{
    thread_local std::map<std::pair<QString, Zone>, std::unique_ptr<icu::SimpleDateFormat>> cache;
    thread_local int generation = 0;
    if (generation != zoneGeneration.load()) {
        cache.clear();
        generation = zoneGeneration.load();
    }
    auto key = std::make_pair(pattern.toString(), zone);
    auto it = cache.find(key);
    if (it == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        auto fmt = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), enUS(), status);
        // A refused pattern is not cached: each further call with it tries again and gets null
        // again.
        if (U_FAILURE(status))
            return nullptr;
        if (zone == Zone::Utc)
            fmt->adoptTimeZone(icu::TimeZone::getGMT()->clone());
        // Makes parsing refuse fields out of range, such as month 13, instead of carrying them
        // over into the next year.
        fmt->setLenient(false);
        it = cache.emplace(std::move(key), std::move(fmt)).first;
    }
    return it->second.get();
}

icu::DecimalFormat *decimalFormat(QStringView pattern)
{
    thread_local std::map<QString, std::unique_ptr<icu::DecimalFormat>> cache;
    const QString key = pattern.toString();
    auto it = cache.find(key);
    if (it == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        // The formatter adopts the symbols, so nothing here deletes them.
        auto symbols = new icu::DecimalFormatSymbols(enUS(), status);
        auto fmt = std::make_unique<icu::DecimalFormat>(toIcu(pattern), symbols, status);
        if (U_FAILURE(status))
            return nullptr;
        // Half away from zero, as people round money.
        fmt->setRoundingMode(icu::DecimalFormat::kRoundHalfUp);
        it = cache.emplace(key, std::move(fmt)).first;
    }
    return it->second.get();
}

QString withSymbol(double value, QStringView pattern, const QString &symbol)
{
    // The magnitude is formatted alone so that the sign can stand before the symbol: -1250 becomes
    // "1,250.00", then "-Rs 1,250.00".
    QString digits = Formatting::decimal(value < 0 ? -value : value, pattern);
    // Rounding may turn a tiny negative into zero; no "-Rs 0.00".
    const bool negative = value < 0 && digits.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return (negative ? QStringLiteral("-") : QString()) + symbol + digits;
}

} // namespace

QString Formatting::dateTime(const QDateTime &value, QStringView pattern)
{
    auto *fmt = dateFormat(pattern, Zone::Local);
    if (!fmt || !value.isValid())
        return {};
    icu::UnicodeString out;
    fmt->format(UDate(value.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

QString Formatting::date(QDate value, QStringView pattern)
{
    auto *fmt = dateFormat(pattern, Zone::Utc);
    if (!fmt || !value.isValid())
        return {};
    icu::UnicodeString out;
    // Midnight UTC read by a UTC formatter gives back the same day in any local zone.
    fmt->format(UDate(value.startOfDay(Qt::UTC).toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

QString Formatting::time(QTime value, QStringView pattern)
{
    if (!value.isValid())
        return {};
    auto *fmt = dateFormat(pattern, Zone::Utc);
    if (!fmt)
        return {};
    icu::UnicodeString out;
    // The time is taken as an instant on 1 January 1970 UTC: 14:05 is 50,700,000 ms and reads
    // "02:05 PM".
    fmt->format(UDate(value.msecsSinceStartOfDay()), out);
    return fromIcu(out);
}

namespace {
// A date key read without ICU: a book's load reads thousands of them. Only for years from 1600 on,
// where ICU's calendar (Julian before 1582) and QDate's agree; anything else takes the full road.
std::optional<QDate> fastDateKey(const QString &text)
{
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    int parts[3] = {0, 0, 0};
    int part = 0;
    for (qsizetype i = 0; i < 10; ++i) {
        if (i == 4 || i == 7) {
            ++part;
            continue;
        }
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        parts[part] = parts[part] * 10 + (c - u'0');
    }
    const QDate date(parts[0], parts[1], parts[2]);
    // Nullopt does not refuse the text yet: parseDate() then hands it to ICU, which decides.
    if (parts[0] < 1600 || !date.isValid())
        return std::nullopt;
    return date;
}
} // namespace

std::optional<QDate> Formatting::parseDate(const QString &text, QStringView pattern)
{
    if (pattern == QStringView(DateKey))
        if (auto date = fastDateKey(text))
            return date;
    auto *fmt = dateFormat(pattern, Zone::Utc);
    if (!fmt)
        return std::nullopt;
    const icu::UnicodeString src = toIcu(text);
    icu::ParsePosition pos(0);
    const UDate d = fmt->parse(src, pos);
    // ICU stops without an error at the first character that does not fit, so the position must
    // also have reached the end; otherwise "2025-01-05x" would get through.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != src.length())
        return std::nullopt;
    // Fields the pattern lacks take their defaults: "MMM yyyy" gives the first day of the month.
    const QDate date = QDateTime::fromMSecsSinceEpoch(qint64(d), Qt::UTC).date();
    // Strict: the text must be what the pattern would write for that date (rejects 2025-02-30).
    if (Formatting::date(date, pattern) != text)
        return std::nullopt;
    return date;
}

std::optional<QTime> Formatting::parseTime(const QString &text, QStringView pattern)
{
    auto *fmt = dateFormat(pattern, Zone::Utc);
    if (!fmt)
        return std::nullopt;
    // Unlike parseDate(), this ignores outer spaces and does not write the result back to compare
    // it.
    const icu::UnicodeString src = toIcu(text.trimmed());
    icu::ParsePosition pos(0);
    const UDate d = fmt->parse(src, pos);
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != src.length())
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(d), Qt::UTC).time();
}

QString Formatting::decimal(double value, QStringView pattern)
{
    auto *fmt = decimalFormat(pattern);
    if (!fmt)
        return {};
    icu::UnicodeString out;
    fmt->format(value + 0.0, out); // a stored -0 reads "0"
    return fromIcu(out);
}

QString Formatting::rupees(double value)
{
    return withSymbol(value, u"#,##0.00", QStringLiteral("Rs "));
}

QString Formatting::reportRupees(double value)
{
    return withSymbol(value, u"#,##0", QStringLiteral("Rs. "));
}

void Formatting::setTimeZone(const QByteArray &ianaId)
{
    // The C library rereads TZ only at tzset(), and ICU keeps a default zone of its own, so both
    // are set. The counter goes up last: a thread that sees the new count then builds its
    // formatters with the new zone.
    qputenv("TZ", ianaId);
    tzset();
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(ianaId.constData())));
    ++zoneGeneration;
}

QString Formatting::someNames(const QStringList &names)
{
    constexpr qsizetype shown = 3;
    // A list one longer than the limit is written out whole, so "and 1 more" never appears: four
    // names give "a, b, c, d", five give "a, b, c and 2 more".
    if (names.size() <= shown + 1)
        return names.join(QStringLiteral(", "));
    return names.first(shown).join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(names.size() - shown);
}
