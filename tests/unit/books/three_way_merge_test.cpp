/*
 * Tests of merging two changed copies of a list, ours and theirs, against the base both started
 * from. Lists are written as short texts: daily(), sheet() and cash() parse them, and the two
 * show() functions turn results back into such text, so order counts and a failure is readable.
 * Daily items and cash entries are matched by equal content and by how often they occur, sheet
 * items by the moment they were added. When an earlier write may or may not have landed,
 * baseAfterSend() or cashBaseAfterSend() first chooses which version serves as the base, and the
 * merge runs against that choice.
 */
#include "books/three_way_merge.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using ThreeWayMerge::DailyItems;

// "Tea 50, Eggs 60": daily items, all at one time of day (equal items are equal values).
DailyItems daily(const char *text)
{
    // An empty text skips the loop and gives an empty list, which the cases use for "everything
    // deleted".
    DailyItems out;
    for (const QString &part : QString::fromUtf8(text).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList words = part.simplified().split(QLatin1Char(' '));
        // A name must be a single word: in "Oat milk 60" the second word would be read as the
        // price and give 0. value() returns an empty string for a missing word instead of failing.
        out.push_back({words.value(0), words.value(1).toLongLong(), QStringLiteral("09:00 AM")});
    }
    return out;
}

// Leaves out the time, which daily() makes the same for each item.
std::string show(const DailyItems &items)
{
    QStringList parts;
    for (const Records::DailyItem &i : items)
        parts << QStringLiteral("%1 %2").arg(i.itemName).arg(i.price);
    return parts.join(QStringLiteral(", ")).toStdString();
}

// For each distinct item the expected count is the smallest of the three counts plus what each
// side has beyond the base. With Tea 10 twice in the base and once on both sides that gives 1;
// with three of ours and one of theirs, 1 + 1 = 2; with none in the base and one on each side, 0 +
// 1 + 1 = 2.
TEST(ThreeWayMergeTest, DailyItemsAreMergedByCountsAgainstTheBase)
{
    struct Case {
        const char *what;
        const char *base;
        const char *ours;
        const char *theirs;
        const char *merged;
    };
    // Where both sides add, the expected order puts their items before ours, as in "Tea 50, Milk
    // 80". An edited price is a different item, so two edits of Bread 30 remove it once and add
    // both Bread 32 and Bread 35.
    const Case cases[] = {
        {"both add", "Eggs 60, Bread 30", "Milk 80, Eggs 60, Bread 30", "Tea 50, Eggs 60, Bread 30",
         "Tea 50, Milk 80, Eggs 60, Bread 30"},
        {"an edit against an add (edit = remove + add, kept in its place)", "Tea 50, Eggs 60, Bread 30",
         "Tea 50, Eggs 60, Bread 35", "Tea 50, Milk 80, Eggs 60, Bread 30", "Tea 50, Milk 80, Eggs 60, Bread 35"},
        {"their edit stays in its place", "Eggs 60, Bread 30, Jam 10", "Eggs 60, Bread 30, Jam 10",
         "Eggs 60, Bread 32, Jam 10", "Eggs 60, Bread 32, Jam 10"},
        {"add against delete", "Eggs 60, Bread 30", "Milk 80, Eggs 60, Bread 30", "Eggs 60", "Milk 80, Eggs 60"},
        {"edit against edit keeps both new items", "Bread 30", "Bread 35", "Bread 32", "Bread 32, Bread 35"},
        {"edit against delete of the same item", "Eggs 60, Bread 30", "Eggs 60, Bread 35", "Eggs 60",
         "Eggs 60, Bread 35"},
        {"delete against delete", "Tea 50, Eggs 60", "Eggs 60", "Eggs 60", "Eggs 60"},
        {"each side deletes one of two equal items: taken as the same one", "Tea 10, Tea 10, Eggs 60",
         "Tea 10, Eggs 60", "Tea 10, Eggs 60", "Tea 10, Eggs 60"},
        {"one side deletes both equal items, the other one", "Tea 10, Tea 10", "", "Tea 10", ""},
        {"equal items added on both sides are two", "Eggs 60", "Tea 10, Eggs 60", "Tea 10, Eggs 60",
         "Tea 10, Tea 10, Eggs 60"},
        {"a third copy added against a delete of one", "Tea 10, Tea 10", "Tea 10, Tea 10, Tea 10", "Tea 10",
         "Tea 10, Tea 10"},
        {"ours unchanged: theirs as it is", "Eggs 60, Bread 30", "Eggs 60, Bread 30", "Eggs 60, Jam 5, Bread 30",
         "Eggs 60, Jam 5, Bread 30"},
        {"theirs unchanged: ours as it is", "Eggs 60, Bread 30", "Bread 30, Milk 80", "Eggs 60, Bread 30",
         "Bread 30, Milk 80"},
        {"a writer without preconditions that had read the shared version", "Tea 50, Eggs 60",
         "Milk 80, Tea 50, Eggs 60", "Jam 10, Tea 50, Eggs 60", "Jam 10, Milk 80, Tea 50, Eggs 60"},
        {"everything new on both sides", "", "Milk 80", "Tea 50", "Tea 50, Milk 80"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(show(ThreeWayMerge::dailyItems(daily(c.base), daily(c.ours), daily(c.theirs))), c.merged);
        // The merge is symmetric in what it keeps: only the order may differ.
        DailyItems a = ThreeWayMerge::dailyItems(daily(c.base), daily(c.ours), daily(c.theirs));
        // The same base with the two sides exchanged. The copies are not const because both are
        // sorted in place before the comparison.
        DailyItems b = ThreeWayMerge::dailyItems(daily(c.base), daily(c.theirs), daily(c.ours));
        // Name and price settle the order: items that tie on both also share their time and so are
        // equal, and it doesn't matter which of them the sort puts first.
        const auto byName = [](const Records::DailyItem &x, const Records::DailyItem &y) {
            return std::tie(x.itemName, x.price) < std::tie(y.itemName, y.price);
        };
        std::sort(a.begin(), a.end(), byName);
        std::sort(b.begin(), b.end(), byName);
        EXPECT_EQ(a, b);
    }
}

// Each case runs the two steps a resend needs: choose the base from what is now on their side,
// then merge against it. The order matters, since a merge against the wrong base can't tell our
// landed item from one they added.
TEST(ThreeWayMergeTest, AWriteResentAfterItLandedIsNotDoubled)
{
    // Our write added Tea to [Eggs]; its answer was lost, or the program was killed before it came.
    const DailyItems base = daily("Eggs 60");
    const DailyItems sent = daily("Tea 50, Eggs 60");
    struct Case {
        const char *what;
        const char *theirs;
        const char *ours;
        const char *mergedBase; // what baseAfterSend chooses: "sent" or "base"
        const char *merged;
    };
    // What decides is whether the change we sent, the added Tea, is found in theirs. The case with
    // Eggs deleted shows that theirs need not contain the whole sent list: Tea is there, so "sent"
    // is chosen, and Eggs then counts as their deletion.
    const Case cases[] = {
        {"it landed, nothing since", "Tea 50, Eggs 60", "Tea 50, Eggs 60", "sent", "Tea 50, Eggs 60"},
        {"it landed, we added more", "Tea 50, Eggs 60", "Milk 80, Tea 50, Eggs 60", "sent", "Milk 80, Tea 50, Eggs 60"},
        {"it landed, then another device added", "Jam 10, Tea 50, Eggs 60", "Tea 50, Eggs 60", "sent",
         "Jam 10, Tea 50, Eggs 60"},
        {"it landed, then another device deleted Eggs", "Tea 50", "Tea 50, Eggs 60", "sent", "Tea 50"},
        {"it never landed; another device added", "Jam 10, Eggs 60", "Tea 50, Eggs 60", "base",
         "Jam 10, Tea 50, Eggs 60"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const DailyItems chosen = ThreeWayMerge::baseAfterSend(base, sent, daily(c.theirs));
        // The label is made a std::string so that its text is compared and not a pointer. A label
        // other than "sent" would be taken as the old base.
        EXPECT_EQ(show(chosen), show(std::string(c.mergedBase) == "sent" ? sent : base));
        EXPECT_EQ(show(ThreeWayMerge::dailyItems(chosen, daily(c.ours), daily(c.theirs))), c.merged);
    }
    // The trap itself: against the old base, our landed Tea counts as added on both sides.
    EXPECT_EQ(show(ThreeWayMerge::dailyItems(base, sent, sent)), "Tea 50, Tea 50, Eggs 60");
}

// "Tent 500 @1 tick": a sheet item added at the moment @1 (seconds after a fixed time), marked.
SheetItems sheet(const char *text)
{
    SheetItems out;
    // The fixed time from which the @ numbers count. show() below builds the same moment to turn
    // dates back into numbers, so the two must be changed together.
    const QDateTime origin(QDate(2025, 3, 7), QTime(14, 0));
    for (const QString &part : QString::fromUtf8(text).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList words = part.simplified().split(QLatin1Char(' '));
        Records::SheetItem item;
        item.name = words.value(0);
        item.price = words.value(1).toDouble();
        // mid(1) drops the "@". Without a third word the number is 0 and the item gets the fixed
        // time itself.
        item.date.value = origin.addSecs(words.value(2).mid(1).toInt());
        item.status = words.value(3, QStringLiteral("normal"));
        out.push_back(item);
    }
    return out;
}

// The reverse of sheet(): the mark is written when it isn't "normal", the value sheet() assumes
// when none is given, so a text in this form comes back unchanged.
std::string show(const SheetItems &items)
{
    QStringList parts;
    for (const Records::SheetItem &i : items) {
        QString p = QStringLiteral("%1 %2 @%3")
                        .arg(i.name)
                        .arg(i.price)
                        .arg(QDateTime(QDate(2025, 3, 7), QTime(14, 0)).secsTo(i.date.value));
        if (i.status != QLatin1String("normal"))
            p += QLatin1Char(' ') + i.status;
        parts << p;
    }
    return parts.join(QStringLiteral(", ")).toStdString();
}

// Unlike a daily item, a changed sheet item remains the same item, so its fields merge one by one:
// a tick of ours and a price of 7 of theirs give "Rope 7 @1 tick". If both change the mark, ours
// is kept, so exchanging the sides can change the content and not merely the order.
TEST(ThreeWayMergeTest, SheetItemsAreKnownByTheMomentTheyWereAdded)
{
    struct Case {
        const char *what;
        const char *base;
        const char *ours;
        const char *theirs;
        const char *merged;
    };
    // Deleting wins over marking. The same item added on both sides becomes one, where equal daily
    // items would become two. The moment alone is not a unique key: Rope and Cord both at @1 must
    // each get their own change.
    const Case cases[] = {
        {"both add", "Rope 5 @1", "Tent 500 @3, Rope 5 @1", "Map 20 @2, Rope 5 @1",
         "Map 20 @2, Tent 500 @3, Rope 5 @1"},
        {"a mark on one side, a price on the other", "Rope 5 @1, Tent 500 @2", "Rope 5 @1 tick, Tent 500 @2",
         "Rope 7 @1, Tent 500 @2", "Rope 7 @1 tick, Tent 500 @2"},
        {"marks changed on both sides: ours", "Rope 5 @1", "Rope 5 @1 tick", "Rope 5 @1 cross", "Rope 5 @1 tick"},
        {"a rename on their side", "Rope 5 @1", "Rope 5 @1", "Cord 5 @1", "Cord 5 @1"},
        {"deleted on one side, marked on the other: deleted", "Rope 5 @1, Tent 500 @2", "Tent 500 @2",
         "Rope 5 @1 tick, Tent 500 @2", "Tent 500 @2"},
        {"add against delete", "Rope 5 @1", "Tent 500 @2, Rope 5 @1", "", "Tent 500 @2"},
        {"delete against delete", "Rope 5 @1, Tent 500 @2", "Tent 500 @2", "Tent 500 @2", "Tent 500 @2"},
        {"the same item added on both sides is one", "", "Tent 500 @2", "Tent 500 @2", "Tent 500 @2"},
        {"different items of one moment are both kept", "", "Tent 500 @2", "Map 20 @2", "Map 20 @2, Tent 500 @2"},
        {"a new date is a delete and an add", "Rope 5 @1, Tent 500 @2", "Rope 5 @1, Tent 500 @2",
         "Rope 5 @1, Tent 500 @9", "Rope 5 @1, Tent 500 @9"},
        {"two items of one moment keep apart", "Rope 5 @1, Cord 3 @1", "Rope 5 @1 tick, Cord 3 @1",
         "Rope 5 @1, Cord 4 @1", "Rope 5 @1 tick, Cord 4 @1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(show(ThreeWayMerge::sheetItems(sheet(c.base), sheet(c.ours), sheet(c.theirs))), c.merged);
    }

    // Our resent write: recognised where it landed, whatever came after it.
    const SheetItems base = sheet("Rope 5 @1");
    // This write holds two changes against the base, the new Tent and the tick on Rope; the checks
    // below take away one at a time.
    const SheetItems sent = sheet("Tent 500 @2, Rope 5 @1 tick");
    EXPECT_EQ(show(ThreeWayMerge::baseAfterSend(base, sent, sent)), show(sent));
    // A later item of someone else's, Map, doesn't hide that our write landed.
    EXPECT_EQ(show(ThreeWayMerge::baseAfterSend(base, sent, sheet("Map 20 @3, Tent 500 @2, Rope 5 @1 tick"))),
              show(sent));
    EXPECT_EQ(show(ThreeWayMerge::baseAfterSend(base, sent, sheet("Map 20 @3, Rope 5 @1"))), show(base));
    // Tent alone is not enough: choosing "sent" here would make the missing tick look like a mark
    // they had removed.
    EXPECT_EQ(show(ThreeWayMerge::baseAfterSend(base, sent, sheet("Tent 500 @2, Rope 5 @1"))), show(base))
        << "the mark it sent is not there";
}

// An empty optional stands for a document that doesn't exist, which is different from a sheet
// without items. An absent side acts as having deleted the base's items: with Rope in the base and
// Map added by theirs, Map is what remains, and if nothing remains the document is gone.
TEST(ThreeWayMergeTest, ADocumentDeletedOnOneSideKeepsOnlyWhatTheOtherAdded)
{
    using Sheet = std::optional<SheetItems>;
    struct Case {
        const char *what;
        Sheet base;
        Sheet ours;
        Sheet theirs;
        std::optional<const char *> merged; // nothing: the document is gone
    };
    // The last case has sheet("") on both sides and expects an empty text, not an absent value:
    // the document was emptied but never deleted, so it must survive.
    const Case cases[] = {
        {"deleted by theirs, unchanged by ours", sheet("Rope 5 @1"), sheet("Rope 5 @1"), std::nullopt, std::nullopt},
        {"deleted by ours, added to by theirs", sheet("Rope 5 @1"), std::nullopt, sheet("Map 20 @2, Rope 5 @1"),
         "Map 20 @2"},
        {"deleted on both sides", sheet("Rope 5 @1"), std::nullopt, std::nullopt, std::nullopt},
        {"new on one side", std::nullopt, std::nullopt, sheet("Map 20 @2"), "Map 20 @2"},
        {"emptied on both sides stays an empty sheet", sheet("Rope 5 @1"), sheet(""), sheet(""), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Sheet merged = ThreeWayMerge::sheetDocument(c.base, c.ours, c.theirs);
        // Has to be an ASSERT: the lines below read c.merged whenever a merged document exists,
        // and that is valid only if the two agree.
        ASSERT_EQ(merged.has_value(), c.merged.has_value());
        if (merged) {
            EXPECT_EQ(show(*merged), *c.merged);
        }
    }
    // The same rule for daily items: theirs is unchanged from the base, so our deletion stands and
    // no empty document is left behind.
    EXPECT_EQ(ThreeWayMerge::dailyDocument(daily("Tea 5"), std::nullopt, daily("Tea 5")), std::nullopt);
}

// "+1000 Salary @1, -200 Rent @2": cash-book entries as stored.
Json cash(const char *text)
{
    // Started as an array so that cash("") is an empty array even though the loop adds nothing to
    // it.
    Json out = Json::array();
    for (const QString &part : QString::fromUtf8(text).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList words = part.simplified().split(QLatin1Char(' '));
        // The first character carries the direction and the rest the amount, so the stored amount
        // has no sign. A word without "+" becomes a debit and still loses its first character.
        const bool credit = words.value(0).startsWith(QLatin1Char('+'));
        // The @ number fills the seconds, padded to two digits: @1 becomes 14:00:01. It has to
        // stay below 60 to give a valid time.
        out.push_back(Json{{"date",
                            toStd(QStringLiteral("2025-03-07T14:00:%1.000")
                                      .arg(words.value(2).mid(1).toInt(), 2, 10, QLatin1Char('0')))},
                           {"remark", toStd(words.value(1))},
                           {"amount", words.value(0).mid(1).toDouble()},
                           {"type", credit ? "credit" : "debit"}});
    }
    return out;
}

// The results are compared as whole arrays, so the order is tested as well: their new entries come
// first, then ours, then what was there before.
TEST(ThreeWayMergeTest, CashEntriesAreMergedByTheirContent)
{
    struct Case {
        const char *what;
        const char *base;
        const char *ours;
        const char *theirs;
        const char *merged;
    };
    const Case cases[] = {
        {"both add", "+50 Gift @1", "+1000 Salary @2, +50 Gift @1", "-200 Rent @3, +50 Gift @1",
         "-200 Rent @3, +1000 Salary @2, +50 Gift @1"},
        {"add against delete", "+50 Gift @1", "+1000 Salary @2, +50 Gift @1", "", "+1000 Salary @2"},
        {"delete against delete", "+50 Gift @1, -5 Tea @2", "-5 Tea @2", "-5 Tea @2", "-5 Tea @2"},
        {"two equal entries, one deleted on one side", "-5 Tea @2, -5 Tea @2", "-5 Tea @2, -5 Tea @2", "-5 Tea @2",
         "-5 Tea @2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ThreeWayMerge::cashEntries(cash(c.base), cash(c.ours), cash(c.theirs)), cash(c.merged));
    }
    // Content, not form: an amount stored as 50 and read back as 50.0, keys in another order.
    Json theirs = Json::array(
        {Json{{"type", "credit"}, {"amount", 50}, {"remark", "Gift"}, {"date", "2025-03-07T14:00:01.000"}}});
    EXPECT_EQ(ThreeWayMerge::cashEntries(cash("+50 Gift @1"), cash("+50 Gift @1"), theirs).size(), 1u);
    // The sent entry is found in theirs although its amount has another number type, so the sent
    // version becomes the base.
    EXPECT_EQ(ThreeWayMerge::cashBaseAfterSend(cash(""), cash("+50 Gift @1"), theirs), cash("+50 Gift @1"));
    // Theirs holds an entry, but not the one we sent, so the old and empty base stays.
    EXPECT_EQ(ThreeWayMerge::cashBaseAfterSend(cash(""), cash("+50 Gift @1"), cash("-5 Tea @2")), cash(""));
}

} // namespace
