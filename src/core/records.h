#pragma once

#include "core/json.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>
#include <vector>

// The shapes of every stored record and the keys that name them.
namespace Records {

inline const QString DailyItemsPrefix = QStringLiteral("dailyItems_");
inline const QString SheetPrefix = QStringLiteral("sheet_");
inline const QString CashbookPrefix = QStringLiteral("cashbook_");
inline const QString CashbookLocalKey = QStringLiteral("cashbook_main");
inline const QString CashbookCloudId = QStringLiteral("main_cashbook");

// Record types as the file store names them.
inline const QString EntryType = QStringLiteral("entry");
inline const QString SheetType = QStringLiteral("sheet");
inline const QString CashbookType = QStringLiteral("cashbook");

struct LocalKey {
    QString type;     // "sheet", "cashbook" or "entry"
    QString fileName; // record id without ".json"
};
// The local route's reading of a key: only the leading prefix is removed, tested in the order
// "sheet_", "cashbook_", "dailyItems_"; any other key is an entry under its whole text.
LocalKey resolveLocalKey(const QString &key);

QString dailyKey(const QString &dateKey); // "dailyItems_" + date key

// A record's identity, worked out once where it enters the stores: the key the screens name it
// by, its file in the local store and its document in the cloud. The stores take it as it is,
// without reading a key again.
struct RecordId {
    QString key;        // "dailyItems_2025-03-07", "sheet_Trip", "cashbook_main"
    LocalKey local;     // {"entry", "2025-03-07"}, {"sheet", "Trip"}, {"cashbook", "main"}
    QString collection; // "entries", "sheets", "cashbook"
    QString cloudId;    // "dailyItems_2025-03-07", "Trip", "main_cashbook"

    static RecordId dailyEntry(const QString &dateKey);
    static RecordId sheet(const QString &name);
    static RecordId cashbook();
    // A key as saveEntryData takes it: the local route reads it as resolveLocalKey does; the
    // cloud keeps the whole key as the document id in "entries".
    static RecordId entryKey(const QString &key);
};

// A local date-time as stored: milliseconds, plus microseconds that are kept when a stored text
// carried them.
struct LocalDateTime {
    QDateTime value;     // local time, millisecond precision
    int microsecond = 0; // 0..999, beyond the milliseconds

    // "2025-03-07T14:05:09.123" or, with microseconds, "2025-03-07T14:05:09.123456".
    QString toIsoText() const;
    // Accepts the stored form and the usual ISO variants (space for "T", no seconds, a fraction of
    // any length, "Z" or an offset, which are turned into local time).
    static std::optional<LocalDateTime> fromIsoText(const QString &text);
    friend bool operator==(const LocalDateTime &, const LocalDateTime &) = default;
};

struct DailyItem {
    QString itemName;
    qint64 price = 0; // whole rupees
    QString time;     // "hh:mm a"
    friend bool operator==(const DailyItem &, const DailyItem &) = default;
};

struct SheetItem {
    QString name;
    double price = 0;
    LocalDateTime date;
    QString status = QStringLiteral("normal"); // "normal", "tick" or "cross"
    friend bool operator==(const SheetItem &, const SheetItem &) = default;
};

// The longest item name the application takes, in characters (what a text field holds by
// default). A longer typed or pasted name is refused with nameTooLong()'s text, never cut.
inline constexpr qsizetype MaxNameLength = 32767;
// "Name is too long: 100,000 characters (at most 32,767)"; empty when the name fits.
QString nameTooLong(const QString &name);

// The fields of a stored record that writing it back would drop (unknown top-level or item
// fields), as "field" or "items[3].field"; empty when it has none.
QStringList unknownDailyFields(const Json &document);
QStringList unknownSheetFields(const Json &document);

Json toJson(const DailyItem &item);
Json toJson(const SheetItem &item);

// {"date": date key, "items": [...]} with exactly "itemName", "price", "time" per item.
Json dailyEntryDocument(const QString &dateKey, const std::vector<DailyItem> &items);
// {"sheetName": name, "items": [...]} with "name", "price", "date", "status" per item.
Json sheetDocument(const QString &sheetName, const std::vector<SheetItem> &items);
// {"entries": [...]}: cash-book entries are kept as stored.
Json cashbookDocument(const Json &entries);

// Reads the items of a daily entry document. A missing "itemName" is empty text, a missing "time"
// is now's time of day. Throws std::invalid_argument when a "price" is not a whole number.
std::vector<DailyItem> readDailyItems(const Json &document, const QDateTime &now);
// Reads the daily entry documents of a whole book: now's time of day is formatted once, and items
// with the same time of day share one text (a day has 1,440 of them), which keeps a large book small.
// Items with the same time of day share one text (a day has 1,440 of them), which keeps a large
// book small.
class SharedTimeTexts {
public:
    QString text(std::string_view utf8);

private:
    QHash<QByteArray, QString> m_texts;
};

class DailyItemReader {
public:
    explicit DailyItemReader(QDateTime now);
    // As readDailyItems.
    std::vector<DailyItem> read(const Json &document);

private:
    QDateTime m_now;
    QString m_nowTime;
    SharedTimeTexts m_times;
};

// Whether `text` is byte for byte what writing this document's items back under `dateKey` would
// write (documentText(dailyEntryDocument(...))). Judged on the parsed document: only the exact
// stored shape can qualify, and then the text is rebuilt once from its values and compared.
bool isWrittenForm(const Json &document, const QString &dateKey, QByteArrayView text);
// Equal item lists give equal values; used to tell whether a date changed since it was stored.
quint64 itemsFingerprint(const std::vector<DailyItem> &items);

// Parses a daily price from its text form: a JSON integer or a text of digits.
std::optional<qint64> parseWholePrice(const Json &price);
// Decimal digits with an optional leading sign, within 64 bits; nothing else.
std::optional<qint64> parseWholeNumber(const QString &text);

// Reads the items of a sheet document; never throws.
std::vector<SheetItem> readSheetItems(const Json &document, const QDateTime &now);
double parseSheetPrice(const Json &price); // 0 when it does not parse

// The cash book's entries, or an empty array.
Json readCashbookEntries(const std::optional<Json> &document);

} // namespace Records
