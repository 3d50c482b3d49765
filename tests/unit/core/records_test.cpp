/*
 * Pins how records are named, written as JSON and read back. The writers build a document from
 * items, and documentText turns it into bytes that must equal the fixture files. The readers
 * accept more than the writers produce and fill a missing time from the now they are given.
 * isWrittenForm links the two: it tells whether stored bytes are what a save of the same items
 * would write. Daily prices are whole numbers and a bad one throws, while sheet prices are doubles
 * and a bad one becomes 0.
 */
#include "core/records.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace Records;

namespace {

TEST(Records, KeysResolveToTypeAndFileName)
{
    // The type entry is also the fallback, so dailyItems_2025-03-07 and the bare 2025-03-07
    // resolve to the same type and file.
    const struct {
        const char *key, *type, *file;
    } cases[] = {
        {"dailyItems_2025-03-07", "entry", "2025-03-07"},
        {"sheet_Groceries", "sheet", "Groceries"},
        {"cashbook_main", "cashbook", "main"},
        {"2025-03-07", "entry", "2025-03-07"},           // no known prefix: the whole key
        {"sheet_dailyItems_x", "sheet", "dailyItems_x"}, // only the leading prefix goes
        {"dailyItems_sheet_x", "entry", "sheet_x"},
        {"cashbook_sheet_x", "cashbook", "sheet_x"},
    };
    for (const auto &c : cases) {
        const LocalKey k = resolveLocalKey(QString::fromUtf8(c.key));
        EXPECT_EQ(k.type.toStdString(), c.type) << c.key;
        EXPECT_EQ(k.fileName.toStdString(), c.file) << c.key;
    }
}

TEST(Records, DocumentsAreWrittenByteForByte)
{
    const std::vector<DailyItem> items{{QStringLiteral("Chai ☕ چائے"), 50, "09:05 PM"}, {"Bus fare", -20, "08:30 AM"}};
    EXPECT_EQ(documentText(dailyEntryDocument("2025-03-07", items)), fixture("records/daily_entry.json"));
    EXPECT_EQ(documentText(dailyEntryDocument("2025-03-08", {})), fixture("records/daily_entry_empty.json"));

    // QDateTime stops at milliseconds, so LocalDateTime holds the remaining microseconds beside
    // it, which are the 0 in the second item below.
    const auto stamp = LocalDateTime::fromIsoText("2025-03-07T14:05:09.123456");
    ASSERT_TRUE(stamp);
    const std::vector<SheetItem> sheet{{"Rice", 12, *stamp, ""},
                                       {"Milk", 99.75, {QDateTime(QDate(2025, 3, 7), QTime(0, 0)), 0}, "tick"}};
    EXPECT_EQ(documentText(sheetDocument("Groceries", sheet)), fixture("records/sheet.json"));

    // Cashbook entries pass through as raw JSON: the fixture is parsed, its entries are wrapped
    // again, and the same bytes must come out.
    const Json cash = Json::parse(fixture("records/cashbook.json").toStdString());
    EXPECT_EQ(documentText(cashbookDocument(cash["entries"])), fixture("records/cashbook.json"));
}

TEST(Records, ReadingDailyItems)
{
    // Passed in, not read from the clock, so the item without a time gets a fixed 07:45 AM.
    const QDateTime now(QDate(2026, 12, 15), QTime(7, 45));
    const Json doc = Json::parse(R"({"date": "ignored", "items": [
        {"itemName": "Tea", "price": 50, "time": "09:05 PM", "status": "tick"},
        {"price": "120"},
        {"itemName": "Old", "price": " 7 ", "time": "01:00 AM"}]})");
    const auto items = readDailyItems(doc, now);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], (DailyItem{"Tea", 50, "09:05 PM"}));
    EXPECT_EQ(items[1], (DailyItem{"", 120, "07:45 AM"})); // missing name and time
    EXPECT_EQ(items[2].price, 7);
    // The extra "status" is not kept: written back, the item has exactly its three fields.
    EXPECT_EQ(toJson(items[0]).dump(), R"({"itemName":"Tea","price":50,"time":"09:05 PM"})");

    EXPECT_TRUE(readDailyItems(Json::parse(R"({"date": "2025-03-07"})"), now).empty());
    // A string is accepted if it holds a whole number, with spaces around it allowed. These values
    // throw, and one bad price fails the whole read rather than dropping its item: 12.0 is refused
    // as a fraction type although its value is whole, and the last number does not fit in 64 bits.
    for (const char *price : {"12.0", R"("12a")", "null", "true", R"("")", "99999999999999999999"}) {
        const Json bad = Json::parse(std::string(R"({"items": [{"itemName": "x", "price": )") + price + "}]}");
        EXPECT_THROW(readDailyItems(bad, now), std::invalid_argument) << price;
    }
}

// A stored daily document counts as written only when its bytes are exactly what a save of its
// items would write; the judgement must agree with the writer on every text a name can hold.
TEST(Records, WrittenFormMatchesTheWriterByteForByte)
{
    const QDateTime now(QDate(2026, 12, 15), QTime(7, 45));
    // JSON demands escapes for the quote, the backslash and characters below 0x20, and the
    // judgement has to expect the very form the writer picks. 0x7f lies just outside that range.
    const QString tricky[]
        = {"",     "Tea",     "quote \" and \\ slash",  "tab\tnew\nline\r\b\f", QString(QChar(1)) + "\x1f\x7f",
           "چائے", "emoji 😀", QString(QChar(0)) + "nul"};
    for (const QString &name : tricky) {
        // The text goes into the time field as well, since that is a string with the same need for
        // escapes.
        const std::vector<DailyItem> items{{name, -12, name}, {"Milk", 0, "09:05 PM"}};
        const QByteArray text = documentText(dailyEntryDocument("2026-12-15", items));
        const Json doc = Json::parse(text.constData(), text.constData() + text.size());
        EXPECT_TRUE(isWrittenForm(doc, "2026-12-15", text)) << text.toStdString();
        EXPECT_EQ(readDailyItems(doc, now), items);
    }
    const QByteArray empty = documentText(dailyEntryDocument("2026-12-15", {}));
    EXPECT_TRUE(isWrittenForm(Json::parse(empty.toStdString()), "2026-12-15", empty));

    // Anything a save would write differently is not the written form.
    const QByteArray canonical = documentText(dailyEntryDocument("2026-12-15", {{"Tea", 5, "09:05 PM"}}));
    const Json doc = Json::parse(canonical.toStdString());
    EXPECT_FALSE(isWrittenForm(doc, "2026-12-16", canonical));                             // another date
    EXPECT_FALSE(isWrittenForm(doc, "2026-12-15", canonical + "\n"));                      // other bytes
    EXPECT_FALSE(isWrittenForm(doc, "2026-12-15", QByteArray::fromStdString(doc.dump()))); // not indented
    // Shapes a save changes, however they are indented.
    for (const char *stored : {R"({"items":[],"date":"2026-12-15"})",
                               R"({"date":"2026-12-15","items":[{"itemName":"Tea","price":"5","time":"09:05 PM"}]})",
                               R"({"date":"2026-12-15","items":[{"price":5,"itemName":"Tea","time":"09:05 PM"}]})",
                               R"({"date":"2026-12-15","items":[],"extra":1})"}) {
        const Json other = Json::parse(stored);
        // Writing the parsed shape with documentText makes the layout right, so just the shape can
        // fail: the order of keys in the document, a price kept as a string, the order of keys in
        // an item, and an extra key.
        EXPECT_FALSE(isWrittenForm(other, "2026-12-15", documentText(other))) << stored;
    }
}

TEST(Records, NestingDepthIsCountedOutsideStrings)
{
    // Works on the raw text, so depth can be judged before anything is parsed. Reaching the limit
    // is allowed, passing it is not.
    const auto deeperThan = [](const std::string &text, int limit) {
        return nestsDeeperThan(text.data(), text.data() + text.size(), limit);
    };
    // 63 brackets and one object make a depth of 64. The brackets in the string must not count,
    // and its escaped quote must not end it, or the first check would fail. One more bracket
    // outside makes 65.
    const std::string at64 = std::string(63, '[') + R"({"a": "[[[{{\"]]"})" + std::string(63, ']');
    EXPECT_FALSE(deeperThan(at64, 64));
    EXPECT_TRUE(deeperThan("[" + at64 + "]", 64));
    EXPECT_FALSE(deeperThan(R"("\\")", 0)); // an escaped backslash ends no string early
    // The string has ended, so the bracket after it counts, and depth 1 is over the limit of 0.
    EXPECT_TRUE(deeperThan(R"("\\"[)", 0));
}

TEST(Records, ReadingSheetItems)
{
    const QDateTime now(QDate(2026, 12, 15), QTime(7, 45));
    const Json doc = Json::parse(R"({"items": [
        {"name": "Rice", "price": 12, "date": "2025-03-07T14:05:09.123456"},
        {"name": "Junk", "price": "abc", "date": "2025-03-07T14:05:09.000", "status": "cross"},
        {"name": "Text", "price": "12.5", "date": "2025-03-07T14:05:09.000"}]})");
    // Unlike a daily price, abc does not throw here but reads as 0, and the item keeps its other
    // fields. A missing status reads as normal.
    const auto items = readSheetItems(doc, now);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].price, 12.0);
    EXPECT_EQ(items[0].status, "normal");
    // The price is a double from here on, so a stored 12 is written back as 12.0.
    EXPECT_EQ(toJson(items[0])["price"].dump(), "12.0");
    EXPECT_EQ(items[1].price, 0.0);
    EXPECT_EQ(items[1].status, "cross");
    EXPECT_EQ(items[2].price, 12.5);
    EXPECT_TRUE(readSheetItems(Json::object(), now).empty());
    // No document at all and a document without entries both read as an empty list.
    EXPECT_TRUE(readCashbookEntries(std::nullopt).empty());
    EXPECT_TRUE(readCashbookEntries(Json::object()).empty());
}

TEST(Records, IsoDateTimeTexts)
{
    // Berlin is one hour ahead of UTC in March and two in July, so 14:05:09Z becomes 15:05:09,
    // while +02:00 in July is local time already.
    ZoneGuard zone("Europe/Berlin");
    const struct {
        const char *in, *out;
    } cases[] = {
        {"2025-03-07T14:05:09.123456", "2025-03-07T14:05:09.123456"},
        {"2025-03-07T14:05:09.123", "2025-03-07T14:05:09.123"},
        {"2025-03-07T14:05:09.120000", "2025-03-07T14:05:09.120"}, // zero microseconds are not written
        {"2025-03-07T14:05:09.000001", "2025-03-07T14:05:09.000001"},
        {"2025-03-07 14:05", "2025-03-07T14:05:00.000"},
        {"2025-03-07", "2025-03-07T00:00:00.000"},
        {"2025-03-07T14:05:09Z", "2025-03-07T15:05:09.000"},      // UTC becomes local time
        {"2025-07-07T14:05:09+02:00", "2025-07-07T14:05:09.000"}, // summer time
    };
    for (const auto &c : cases) {
        const auto parsed = LocalDateTime::fromIsoText(QString::fromUtf8(c.in));
        ASSERT_TRUE(parsed) << c.in;
        // The fraction has three digits, or six when there are microseconds beyond the
        // milliseconds: .120000 shortens to .120, but .000001 is kept whole.
        EXPECT_EQ(parsed->toIsoText().toStdString(), c.out) << c.in;
    }
    // Month 13 and hour 25 are refused, not carried over into the next year or day.
    for (const char *bad : {"", "yesterday", "2025-13-01T00:00:00", "2025-03-07T25:00:00"})
        EXPECT_FALSE(LocalDateTime::fromIsoText(QString::fromUtf8(bad))) << bad;
}

} // namespace
