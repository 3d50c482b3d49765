/*
 * Checks that the list models report the smallest row changes to their views, from one day's items
 * up to the date cards of the three tabs. An edit goes through the items model into the book's own
 * list, and the rows and card texts for that day follow from it. A RowCounter built after the
 * starting state counts only what later steps touch, while a QAbstractItemModelTester in fatal
 * mode stops the run when a model's signals and contents disagree. The later tests drive the whole
 * screen state over a temporary data folder.
 */
#include "row_counter.h"
#include "test_support.h"

#include "ui/main/daily_items_model.h"
#include "ui/main/date_card_model.h"
#include "ui/main/tallovan_state.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// Reads one role from the top row to the bottom as text, so that a whole column, order included,
// can be compared in one expectation.
QStringList rowTexts(const QAbstractItemModel &model, int role)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.data(model.index(row, 0), role).toString();
    return out;
}

Records::DailyItem item(const QString &name, qint64 price)
{
    return {name, price, QStringLiteral("10:00 AM")};
}

class ListModelsTest : public ::testing::Test {
protected:
    // The clock is declared before the pin, which needs it already built. The date puts the
    // current week at Monday 14 to Sunday 20 December, and the weekly expectations rest on that.
    FixedClock clock{QDateTime(QDate(2026, 12, 15), QTime(12, 0))}; // a Tuesday
    ScopedClock pinned{clock};
};

} // namespace

// The cards follow the tab's dates with the fewest row changes; dates that stay keep their rows.
TEST_F(ListModelsTest, CardsMoveToNewDatesRowByRow)
{
    struct Case {
        const char *name;
        QStringList before, after;
        int inserted, removed, resets;
    };
    const QStringList abc{"2026-12-15", "2026-12-14", "2026-12-10"};
    // The counts are those of the second apply alone. In "another week" the lists share no date,
    // so three rows go and two come. Turning the order keeps every date but moves them, and for
    // that one reset is expected instead of row changes.
    const Case cases[] = {
        {"first load", {}, abc, 3, 0, 0},
        {"a date in the middle", {"2026-12-15", "2026-12-10"}, abc, 1, 0, 0},
        {"a date at the end", {"2026-12-15", "2026-12-14"}, abc, 1, 0, 0},
        {"one date gone", abc, {"2026-12-15", "2026-12-10"}, 0, 1, 0},
        {"another week", abc, {"2026-12-07", "2026-12-06"}, 2, 3, 0},
        {"everything gone", abc, {}, 0, 3, 0},
        {"same dates", abc, abc, 0, 0, 0},
        {"order turned", abc, {"2026-12-10", "2026-12-14", "2026-12-15"}, 0, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DailyBook book;
        DayItemModels items(book);
        DateCardModel cards(book, items);
        QAbstractItemModelTester tester(&cards, QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Sets the starting rows; the counter is built after it, so these are not counted. The
        // last field is the welcome flag, set when there are no dates and read back at the end of
        // the case.
        cards.apply({c.before, {}, c.before.isEmpty()});
        RowCounter counter(&cards);
        cards.apply({c.after, {}, c.after.isEmpty()});
        EXPECT_EQ(rowTexts(cards, DateCardModel::DateKeyRole), c.after);
        EXPECT_EQ(counter.inserted, c.inserted);
        EXPECT_EQ(counter.removed, c.removed);
        EXPECT_EQ(counter.resets, c.resets);
        EXPECT_EQ(cards.welcome(), c.after.isEmpty());
    }
}

TEST_F(ListModelsTest, ItemsModelRenumbersAndEditsTheBooksList)
{
    DailyBook book;
    // addItem puts each item at the top of its day: C and then B leave B, C, so the A prepended
    // below gives A, B, C.
    book.addItem("2026-12-15", item("C", 3));
    book.addItem("2026-12-15", item("B", 2));
    DayItemModels models(book);
    DailyItemsModel *items = models.forDate("2026-12-15");
    QAbstractItemModelTester tester(items, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changes(&models, &DayItemModels::itemsChanged);

    items->prepend(item("A", 1));
    EXPECT_EQ(rowTexts(*items, DailyItemsModel::NameRole), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(rowTexts(*items, DailyItemsModel::NumberRole), (QStringList{"1", "2", "3"}));
    EXPECT_TRUE(items->replaceAt(1, item("Butter", 20)));
    // Positions count from 0, so with three items 3 is one past the end. A refused edit returns
    // false and leaves the list alone, as does the -1 below.
    EXPECT_FALSE(items->replaceAt(3, item("X", 1)));
    EXPECT_TRUE(items->removeAt(0));
    EXPECT_FALSE(items->removeAt(-1));
    EXPECT_EQ(rowTexts(*items, DailyItemsModel::NumberRole), (QStringList{"1", "2"}));
    EXPECT_EQ(rowTexts(*items, DailyItemsModel::PriceRole), (QStringList{"20", "3"}));
    EXPECT_EQ(items->countText(), "2 items");
    // The book holds the very list the model changed.
    EXPECT_EQ(book.dayTotal("2026-12-15"), 23);
    // Three edits went through and two were refused: a refusal must not announce a change.
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(models.forDate("2026-12-15"), items);
    EXPECT_NE(models.forDate("2026-01-01"), models.forDate("2026-01-01")); // not in the book: not kept
}

// A card's first rows follow the day: an item added at the top pushes the tenth row out, a
// removal pulls the eleventh back in, each as a row of its own.
TEST_F(ListModelsTest, FirstRowsFollowTheDay)
{
    DailyBook book;
    // Counting down makes up for addItem putting each item on top: the day reads 1 to 11, one more
    // than the ten rows shown while no limit is set.
    for (int i = 11; i >= 1; --i)
        book.addItem("2026-12-15", item(QString::number(i), i));
    DayItemModels models(book);
    DailyItemsModel *items = models.forDate("2026-12-15");
    FirstRowsModel first;
    first.setSource(items);
    QAbstractItemModelTester tester(&first, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QStringList firstTen{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    EXPECT_EQ(rowTexts(first, DailyItemsModel::NameRole), firstTen);

    RowCounter counter(&first);
    items->prepend(item("0", 0));
    EXPECT_EQ(rowTexts(first, DailyItemsModel::NameRole), (QStringList{"0"} + firstTen.mid(0, 9)));
    // The number is the item's place in the day, not its name: item 9 now stands tenth.
    EXPECT_EQ(rowTexts(first, DailyItemsModel::NumberRole).last(), "10");
    EXPECT_EQ(counter.resets, 0);
    EXPECT_TRUE(items->removeAt(0));
    // The first removal took 0 away and brought 10 back; this one takes 1 away and pulls in 11,
    // leaving 2 to 11.
    EXPECT_TRUE(items->removeAt(0));
    EXPECT_EQ(rowTexts(first, DailyItemsModel::NameRole), (firstTen.mid(1) + QStringList{"11"}));
    EXPECT_EQ(counter.resets, 0);
    // A lower limit takes effect on a model that already has rows: ten items are left in the day,
    // three are shown.
    first.setLimit(3);
    EXPECT_EQ(first.rowCount(), 3);
}

// Adding to a date already in the book redraws that date's card only; a new date is one row.
TEST_F(ListModelsTest, AddingAnItemTouchesOneCard)
{
    // The temporary folder must be in place before storage is initialised, and both before the
    // state, whose entries are written below that folder.
    TempLocations locations;
    WindowsFileStorage::initializeNow();
    ConsoleCapture console;
    TallovanState state;
    QAbstractItemModelTester all(state.allCards(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester weekly(state.weeklyCards(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester monthly(state.monthlyCards(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (const char *key : {"2026-12-15", "2026-12-10", "2026-11-02", "2025-03-07"})
        state.submitEntry("Tea", "10", key, "10:00 AM");
    EXPECT_EQ(rowTexts(*state.allCards(), DateCardModel::DateKeyRole),
              (QStringList{"2026-12-15", "2026-12-10", "2026-11-02", "2025-03-07"}));
    // 10 December is the Thursday of the week before, so the weekly tab leaves it out while the
    // monthly tab keeps it.
    EXPECT_EQ(rowTexts(*state.weeklyCards(), DateCardModel::DateKeyRole), QStringList{"2026-12-15"});
    EXPECT_EQ(rowTexts(*state.monthlyCards(), DateCardModel::DateKeyRole), (QStringList{"2026-12-15", "2026-12-10"}));

    RowCounter counter(state.allCards());
    state.allCards()->data(state.allCards()->index(1), DateCardModel::ItemsRole); // a drawn card
    state.submitEntry("Milk", "30", "2026-12-10", "11:00 AM");
    EXPECT_EQ(counter.changed, 1);
    EXPECT_EQ(counter.inserted + counter.removed + counter.resets, 0);
    EXPECT_EQ(state.allCards()->data(state.allCards()->index(1), DateCardModel::TotalRole).toString(), "40");
    EXPECT_EQ(state.allCards()->data(state.allCards()->index(1), DateCardModel::CountTextRole).toString(), "2 items");
    // Four entries of 10 and the new 30 make 70; the card's own total is 10 + 30 = 40.
    EXPECT_EQ(state.grandTotal(), "70");

    state.submitEntry("Bus", "5", "2026-12-01", "09:00 AM");
    EXPECT_EQ(counter.inserted, 1);
    // The counter has been running since before the Milk entry, so these zeros cover both adds.
    EXPECT_EQ(counter.removed + counter.resets, 0);
    // The new date takes its place in the newest-first order, between 10 December and 2 November,
    // not at the end.
    EXPECT_EQ(state.allCards()->data(state.allCards()->index(2), DateCardModel::DateKeyRole).toString(), "2026-12-01");
    EXPECT_EQ(rowTexts(*state.monthlyCards(), DateCardModel::DateKeyRole),
              (QStringList{"2026-12-15", "2026-12-10", "2026-12-01"}));
    EXPECT_TRUE(QFile::exists(locations.path("entries/2026-12-01.json")));
    EXPECT_TRUE(console.matching("Error").isEmpty()) << console.matching("Error").join('\n').toStdString();
}

// A date new to the book takes one row in each tab that shows it, with no tab worked out again;
// tabs, drop-downs and total then match those of a screen that loads the same book afresh.
TEST_F(ListModelsTest, ANewDateTakesOneRowWhereAFreshScreenShowsIt)
{
    TempLocations locations;
    WindowsFileStorage::initializeNow();
    ConsoleCapture console;
    for (const char *key : {"2026-12-15", "2026-12-13", "2026-12-01", "2026-11-20", "2025-03-07"})
        writeFile(locations.path(QStringLiteral("entries/%1.json").arg(key)),
                  documentText(Records::dailyEntryDocument(key, {item("Tea", 10)})));
    TallovanState state;
    run(state._loadSavedData());
    ASSERT_EQ(state.allCards()->count(), 5);
    // A QObject can be neither copied nor moved, so the testers are held by pointer. They stay
    // alive through every case and watch all three tabs.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    for (int tab = 0; tab < 3; ++tab)
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            state.cards(tab), QAbstractItemModelTester::FailureReportingMode::Fatal));

    struct Case {
        const char *name;
        QString key;
        QString searched;         // a date searched before the add
        int inserted[3], removed; // per tab; rows removed in all tabs
    };
    // The cases build on each other, as each added date stays in the book. Counts per tab are in
    // the order all, weekly, monthly. When 22 December arrives, the weekly tab drops 17, 15 and 14
    // December; 13 December, a Sunday, belongs to the week before and was not there. Nothing in
    // the loop undoes a search, so the cases with one stand last.
    const Case cases[] = {
        {"yesterday", "2026-12-14", {}, {1, 1, 1}, 0},
        {"later this week", "2026-12-17", {}, {1, 1, 1}, 0},
        {"earlier this month", "2026-12-10", {}, {1, 0, 1}, 0},
        {"older than every date", "2020-01-01", {}, {1, 0, 0}, 0},
        {"a newer week: the weekly tab follows it", "2026-12-22", {}, {1, 1, 1}, 3},
        {"the searched date", "2026-11-05", "2026-11-05", {1, 0, 0}, 0},
        {"another date while one is searched", "2026-11-06", "2026-11-05", {0, 0, 0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.searched.isEmpty())
            state.selectDate(c.searched);
        // Counting starts after the search, whose own row changes would otherwise be added in.
        RowCounter counters[3]{RowCounter(state.cards(0)), RowCounter(state.cards(1)), RowCounter(state.cards(2))};
        EXPECT_TRUE(state.submitEntry("Milk", "30", c.key, "11:00 AM").value("accepted").toBool());
        for (int tab = 0; tab < 3; ++tab) {
            EXPECT_EQ(counters[tab].inserted, c.inserted[tab]) << "tab " << tab;
            EXPECT_EQ(counters[tab].resets, 0) << "tab " << tab;
        }
        EXPECT_EQ(counters[0].removed + counters[1].removed + counters[2].removed, c.removed);

        // The fresh screen loads the files written so far, including the entry just submitted. The
        // search is repeated on it, so that both screens show the same view.
        TallovanState fresh;
        run(fresh._loadSavedData());
        if (!c.searched.isEmpty())
            fresh.selectDate(c.searched);
        for (int tab = 0; tab < 3; ++tab) {
            EXPECT_EQ(rowTexts(*state.cards(tab), DateCardModel::DateKeyRole),
                      rowTexts(*fresh.cards(tab), DateCardModel::DateKeyRole))
                << "tab " << tab;
            EXPECT_EQ(rowTexts(*state.cards(tab), DateCardModel::LabelRole),
                      rowTexts(*fresh.cards(tab), DateCardModel::LabelRole));
            EXPECT_EQ(state.cards(tab)->welcome(), fresh.cards(tab)->welcome()) << "tab " << tab;
        }
        EXPECT_EQ(state.weekOptions(), fresh.weekOptions());
        EXPECT_EQ(state.monthOptions(), fresh.monthOptions());
        EXPECT_EQ(state.monthOptionIndex(), fresh.monthOptionIndex());
        EXPECT_EQ(state.grandTotal(), fresh.grandTotal());
        // A row inserted without rebuilding the index still redraws when its date changes.
        RowCounter changes(state.allCards());
        state.submitEntry("Bread", "5", c.key, "11:30 AM");
        // One change where the all tab has a card for the date. In the last case the search for 5
        // November hides 6 November, so there is no card to redraw and the count is 0.
        EXPECT_EQ(changes.changed, c.inserted[0]);
    }
    EXPECT_TRUE(console.matching("Error").isEmpty()) << console.matching("Error").join('\n').toStdString();
}
