/*
 * Turns stored JSON documents into daily and sheet items and back, and derives the local and cloud
 * names of a record. Reading finds the "items" array, then takes each field through textForm and
 * the price parsers; writing passes items through toJson into the document builders. The readers
 * treat bad data differently: a daily price that is not a whole number throws and ends the read,
 * while a sheet falls back to defaults. isWrittenForm checks text against the daily writing side,
 * so its key lists must match the names and order that dailyEntryDocument and toJson use.
 */
#include "core/records.h"

#include "core/formatting.h"
#include "core/written_form.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Records {

// No prefix begins with another, so at most one test matches. The rest is taken as it stands:
// "sheet_cashbook_x" is the sheet "cashbook_x".
LocalKey resolveLocalKey(const QString &key)
{
    if (key.startsWith(SheetPrefix))
        return {SheetType, key.mid(SheetPrefix.size())};
    if (key.startsWith(CashbookPrefix))
        return {CashbookType, key.mid(CashbookPrefix.size())};
    if (key.startsWith(DailyItemsPrefix))
        return {EntryType, key.mid(DailyItemsPrefix.size())};
    return {EntryType, key};
}

QString dailyKey(const QString &dateKey)
{
    return DailyItemsPrefix + dateKey;
}

RecordId RecordId::dailyEntry(const QString &dateKey)
{
    const QString key = dailyKey(dateKey);
    return {key, {EntryType, dateKey}, QStringLiteral("entries"), key};
}

RecordId RecordId::sheet(const QString &name)
{
    return {SheetPrefix + name, {SheetType, name}, QStringLiteral("sheets"), name};
}

RecordId RecordId::cashbook()
{
    return {CashbookLocalKey, resolveLocalKey(CashbookLocalKey), QStringLiteral("cashbook"), CashbookCloudId};
}

// A prefixed key can part the two stores: "sheet_Trip" names the same local file as sheet("Trip"),
// but its cloud document is "sheet_Trip" in "entries" instead of "Trip" in "sheets".
RecordId RecordId::entryKey(const QString &key)
{
    return {key, resolveLocalKey(key), QStringLiteral("entries"), key};
}

QString LocalDateTime::toIsoText() const
{
    // The microseconds must be padded to three digits because they continue the fraction: 123 ms
    // and 7 µs give ".123007". Unpadded, ".1237" would be read back as 700 µs.
    QString text = value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (microsecond > 0)
        text += QStringLiteral("%1").arg(microsecond, 3, 10, QLatin1Char('0'));
    return text;
}

std::optional<LocalDateTime> LocalDateTime::fromIsoText(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^([+-]?\d{4,6})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?)"
                       R"(\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    // The pattern checks only the digit counts; month 13 or hour 24 passes it and is refused by
    // the validity test below. Groups that did not match are empty and toInt makes them 0, so a
    // date alone means midnight.
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int h = m.captured(4).toInt(), min = m.captured(5).toInt(), s = m.captured(6).toInt();
    // The fraction is cut or filled with zeros to six digits, so that it counts microseconds: ".5"
    // becomes 500000, which is 500 ms and 0 µs; ".1234567" becomes 123456, which is 123 ms and 456
    // µs. Further digits are dropped, not rounded.
    QString fraction = m.captured(7).left(6);
    fraction = fraction.leftJustified(6, QLatin1Char('0'));
    const int micros = fraction.toInt();
    const QTime time(h, min, s, micros / 1000);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    QDateTime value;
    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        value = QDateTime(date, time);
    } else {
        int offsetSeconds = 0;
        if (zone != QLatin1String("Z") && zone != QLatin1String("z")) {
            // "+05:30" becomes "0530", so 5 * 3600 + 30 * 60 = 19800 seconds. "+05" has no minute
            // digits, which count as 0.
            QString digits = zone.mid(1).remove(QLatin1Char(':'));
            offsetSeconds = digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60;
            if (zone.startsWith(QLatin1Char('-')))
                offsetSeconds = -offsetSeconds;
        }
        value = QDateTime(date, time, QTimeZone(offsetSeconds)).toLocalTime();
    }
    if (!value.isValid())
        return std::nullopt;
    return LocalDateTime{value, micros % 1000};
}

// The order of the fields is part of the stored form: Json keeps insertion order, and
// isWrittenForm expects exactly "itemName", "price", "time".
Json toJson(const DailyItem &item)
{
    return Json{{"itemName", toStd(item.itemName)}, {"price", item.price}, {"time", toStd(item.time)}};
}

Json toJson(const SheetItem &item)
{
    return Json{{"name", toStd(item.name)},
                {"price", item.price},
                {"date", toStd(item.date.toIsoText())},
                {"status", toStd(item.status.isEmpty() ? QStringLiteral("normal") : item.status)}};
}

Json dailyEntryDocument(const QString &dateKey, const std::vector<DailyItem> &items)
{
    Json list = Json::array();
    for (const auto &item : items)
        list.push_back(toJson(item));
    return Json{{"date", toStd(dateKey)}, {"items", std::move(list)}};
}

Json sheetDocument(const QString &sheetName, const std::vector<SheetItem> &items)
{
    Json list = Json::array();
    for (const auto &item : items)
        list.push_back(toJson(item));
    return Json{{"sheetName", toStd(sheetName)}, {"items", std::move(list)}};
}

// Anything but an array is replaced by an empty list; the entries themselves are not checked.
Json cashbookDocument(const Json &entries)
{
    return Json{{"entries", entries.is_array() ? entries : Json::array()}};
}

namespace {

// A document's "items" when it is a list; nothing for any other document.
const Json *itemList(const Json &document)
{
    if (!document.is_object())
        return nullptr;
    // The result points into the document, which must stay alive and unchanged while a caller
    // walks the list.
    const auto it = document.find("items");
    return it != document.end() && it->is_array() ? &*it : nullptr;
}

// A JSON value in the text form a reader sees when it turns a value into text.
QString textForm(const Json &v)
{
    // dump() would put quotes around a string, so strings are taken directly. The number 12 gives
    // "12" and null gives "null", which is why the readers test names and times for null first.
    if (v.is_string())
        return fromStd(v.get<std::string>());
    return fromStd(v.dump());
}
} // namespace

// A JSON number with a fraction part is refused even when its value is whole: 120 and " 120 " give
// 120, while 120.0 gives nothing. Unsigned values above INT64_MAX are refused before the
// conversion, which would otherwise turn them negative.
std::optional<qint64> parseWholePrice(const Json &price)
{
    if (price.is_number_integer()) {
        if (price.is_number_unsigned() && price.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            return std::nullopt;
        return price.get<qint64>();
    }
    if (!price.is_string())
        return std::nullopt;
    return parseWholeNumber(textForm(price).trimmed());
}

std::optional<qint64> parseWholeNumber(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    // The pattern sets no limit on length; toLongLong reports the overflow, so
    // "9223372036854775808", one above the largest value, gives nothing.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A document without an item list gives an empty result, but one bad entry or price throws and the
// items read so far are lost. Callers therefore get the complete list or none of it.
std::vector<DailyItem> readDailyItems(const Json &document, const QDateTime &now)
{
    std::vector<DailyItem> items;
    const Json *list = itemList(document);
    if (!list)
        return items;
    items.reserve(list->size());
    QString nowTime; // formatted once, only when some item lacks a time
    for (const auto &entry : *list) {
        DailyItem item;
        if (entry.is_object()) {
            const auto name = entry.find("itemName");
            if (name != entry.end() && !name->is_null())
                item.itemName = textForm(*name);
            const auto price = entry.find("price");
            const auto parsed = price == entry.end() ? std::nullopt : parseWholePrice(*price);
            if (!parsed)
                throw std::invalid_argument("FormatException: price is not a whole number: "
                                            + (price == entry.end() ? std::string("null") : price->dump()));
            item.price = *parsed;
            const auto time = entry.find("time");
            if (time != entry.end() && !time->is_null()) {
                item.time = textForm(*time);
            } else {
                if (nowTime.isEmpty())
                    nowTime = Formatting::dateTime(now, Formatting::TimeOfDay);
                item.time = nowTime;
            }
        } else {
            throw std::invalid_argument("FormatException: daily item is not an object: " + entry.dump());
        }
        items.push_back(std::move(item));
    }
    return items;
}

DailyItemReader::DailyItemReader(QDateTime now)
    : m_now(std::move(now))
{ }

QString SharedTimeTexts::text(std::string_view utf8)
{
    // The lookup key only borrows the caller's bytes. The insertion below makes its own copy,
    // because the stored key has to outlive them.
    const QByteArray key = QByteArray::fromRawData(utf8.data(), qsizetype(utf8.size()));
    auto it = m_texts.constFind(key);
    if (it == m_texts.cend()) {
        if (m_texts.size() > 4096) // not times of day after all: stop sharing
            return QString::fromUtf8(key);
        it = m_texts.insert(QByteArray(utf8.data(), qsizetype(utf8.size())), QString::fromUtf8(key));
    }
    return *it;
}

// Keeps the rules of readDailyItems, so a change to one belongs in the other as well. The reader
// holds its time texts and its formatted "now" across calls: one instance should read the whole
// book, and it has no lock for use by several threads at once.
std::vector<DailyItem> DailyItemReader::read(const Json &document)
{
    std::vector<DailyItem> items;
    if (!document.is_object())
        return items;
    const auto it = document.find("items");
    if (it == document.end() || !it->is_array())
        return items;
    items.reserve(it->size());
    for (const auto &entry : *it) {
        if (!entry.is_object())
            throw std::invalid_argument("FormatException: daily item is not an object: " + entry.dump());
        DailyItem item;
        const auto name = entry.find("itemName");
        if (name != entry.end() && !name->is_null())
            item.itemName
                = name->is_string() ? QString::fromStdString(name->get_ref<const std::string &>()) : textForm(*name);
        const auto price = entry.find("price");
        const auto parsed = price == entry.end() ? std::nullopt : parseWholePrice(*price);
        if (!parsed)
            throw std::invalid_argument("FormatException: price is not a whole number: "
                                        + (price == entry.end() ? std::string("null") : price->dump()));
        item.price = *parsed;
        const auto time = entry.find("time");
        if (time != entry.end() && time->is_string()) {
            item.time = m_times.text(time->get_ref<const std::string &>());
        } else if (time != entry.end() && !time->is_null()) {
            item.time = textForm(*time);
        } else {
            if (m_nowTime.isEmpty())
                m_nowTime = Formatting::dateTime(m_now, Formatting::TimeOfDay);
            item.time = m_nowTime;
        }
        items.push_back(std::move(item));
    }
    return items;
}

namespace {

// Compares the keys in order as well as by name. The size test comes first, so the iterator cannot
// run past the end in the loop.
bool hasKeys(const Json &object, std::initializer_list<const char *> keys)
{
    if (object.size() != keys.size())
        return false;
    auto it = object.begin();
    for (const char *key : keys) {
        if (it.key() != key)
            return false;
        ++it;
    }
    return true;
}

} // namespace

bool isWrittenForm(const Json &document, const QString &dateKey, QByteArrayView text)
{
    if (!document.is_object() || !hasKeys(document, {"date", "items"}))
        return false;
    // hasKeys has fixed the order, so the first value is the date and the last one the items.
    const Json &date = document.front();
    const Json &items = document.back();
    if (!date.is_string() || !items.is_array() || date.get_ref<const std::string &>() != dateKey.toStdString())
        return false;
    // Each thread has its own builder, so simultaneous calls do not write into the same text.
    thread_local WrittenFormText expected;
    expected.start(date.get_ref<const std::string &>());
    for (const Json &item : items) {
        if (!item.is_object() || !hasKeys(item, {"itemName", "price", "time"}))
            return false;
        auto field = item.begin();
        const Json &name = *field;
        const Json &price = *++field;
        const Json &time = *++field;
        if (!name.is_string() || !price.is_number_integer() || !time.is_string())
            return false;
        // The same bound as in parseWholePrice: a larger value does not fit the qint64 passed on
        // below.
        if (price.is_number_unsigned() && price.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            return false;
        expected.add(name.get_ref<const std::string &>(), price.get<qint64>(), time.get_ref<const std::string &>());
    }
    const std::string_view built = expected.finish();
    return QByteArrayView(built.data(), qsizetype(built.size())) == text;
}

quint64 itemsFingerprint(const std::vector<DailyItem> &items)
{
    // Two independent 32-bit-seeded hashes side by side make a chance match negligible.
    size_t a = qHash(qsizetype(items.size()), 0x9e3779b9u);
    // The second hash takes the fields in another order and alters its seed for each item, so that
    // it does not simply follow the first. Both depend on the order of the items.
    size_t b = qHash(qsizetype(items.size()), 0x85ebca6bu);
    for (const DailyItem &item : items) {
        a = qHashMulti(a, item.itemName, item.price, item.time);
        b = qHashMulti(b ^ 0x5bd1e995u, item.time, item.itemName, item.price);
    }
    return (quint64(a) << 32) ^ quint64(b);
}

// Gives 0 for "1,200", true or null. A text such as "nan" or "inf" can parse as a double, so the
// finite test applies there too; JSON has no number for such values.
double parseSheetPrice(const Json &price)
{
    if (price.is_number()) {
        const double v = price.get<double>();
        return std::isfinite(v) ? v : 0.0;
    }
    bool ok = false;
    const double v = textForm(price).trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// Entries that are not objects are skipped, so the result can be shorter than the stored list and
// its positions can differ. Other fields fall back one by one without losing the item.
std::vector<SheetItem> readSheetItems(const Json &document, const QDateTime &now)
{
    std::vector<SheetItem> items;
    const Json *list = itemList(document);
    if (!list)
        return items;
    items.reserve(list->size());
    for (const auto &entry : *list) {
        if (!entry.is_object())
            continue;
        SheetItem item;
        if (auto n = entry.find("name"); n != entry.end() && !n->is_null())
            item.name = textForm(*n);
        if (auto p = entry.find("price"); p != entry.end())
            item.price = parseSheetPrice(*p);
        std::optional<LocalDateTime> date;
        if (auto d = entry.find("date"); d != entry.end() && d->is_string())
            date = LocalDateTime::fromIsoText(textForm(*d));
        // A date that is missing, not a string or unreadable becomes the caller's now, with no
        // microseconds.
        item.date = date.value_or(LocalDateTime{now, 0});
        if (auto s = entry.find("status"); s != entry.end() && s->is_string())
            item.status = textForm(*s);
        items.push_back(std::move(item));
    }
    return items;
}

Json readCashbookEntries(const std::optional<Json> &document)
{
    if (!document || !document->is_object())
        return Json::array();
    const auto it = document->find("entries");
    if (it == document->end() || !it->is_array())
        return Json::array();
    return *it;
}

// Counts UTF-16 units, as QString::size does, so a character outside the basic plane counts as
// two. A size of exactly 32767 still passes.
QString nameTooLong(const QString &name)
{
    if (name.size() <= MaxNameLength)
        return {};
    return QStringLiteral("Name is too long: %1 characters (at most %2)")
        .arg(Formatting::decimal(double(name.size()), u"#,##0"), Formatting::decimal(double(MaxNameLength), u"#,##0"));
}

namespace {

// Lists the top-level fields first, then those of the items, each in stored order. Entries that
// are not objects add nothing.
QStringList unknownFields(const Json &document, std::initializer_list<const char *> top,
                          std::initializer_list<const char *> perItem)
{
    QStringList out;
    if (!document.is_object())
        return out;
    const auto known = [](std::initializer_list<const char *> names, const std::string &key) {
        return std::any_of(names.begin(), names.end(), [&](const char *name) { return key == name; });
    };
    for (auto it = document.begin(); it != document.end(); ++it)
        if (!known(top, it.key()))
            out << QString::fromStdString(it.key());
    const auto items = document.find("items");
    if (items == document.end() || !items->is_array())
        return out;
    // The index counts every entry from 0, skipped ones included, so "items[3]" is the fourth
    // entry of the stored array.
    for (size_t i = 0; i < items->size(); ++i) {
        const Json &item = (*items)[i];
        if (!item.is_object())
            continue;
        for (auto it = item.begin(); it != item.end(); ++it)
            if (!known(perItem, it.key()))
                out << QStringLiteral("items[%1].%2").arg(i).arg(QString::fromStdString(it.key()));
    }
    return out;
}

} // namespace

QStringList unknownDailyFields(const Json &document)
{
    return unknownFields(document, {"date", "items"}, {"itemName", "price", "time"});
}

QStringList unknownSheetFields(const Json &document)
{
    return unknownFields(document, {"sheetName", "items"}, {"name", "price", "date", "status"});
}

} // namespace Records
