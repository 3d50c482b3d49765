/*
 * Follows the monthly budget from typed text, through the spending it is measured against, to the
 * stored preference. Parsing gives either an amount or a message; the main screen sets the amount
 * against the items of the month it shows; the shell keeps it under one preference key, where a
 * later window finds it.
 */
#include "test_support.h"

#include "services/monthly_budget.h"
#include "services/preferences.h"
#include "services/windows_file_storage.h"
#include "ui/main/tallovan_state.h"
#include "ui/shell/shell_state.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class MonthlyBudgetTest : public ::testing::Test {
protected:
    TempLocations at;
    // Stands before the clock because a QDateTime made from a date and a time is in local time.
    ZoneGuard zone{"Europe/Berlin"};
    FixedClock clock{QDateTime(QDate(2026, 12, 15), QTime(12, 0))};
    ScopedClock pinned{clock};
    ConsoleCapture console;
};

} // namespace

TEST_F(MonthlyBudgetTest, TypedBudgetsAreWholePositiveRupeesWithinTheLimit)
{
    struct Case {
        QString typed;
        std::optional<qint64> amount;
        QString error;
    };
    // Spaces around the number are dropped, and the limit itself is still allowed. -10 is read as
    // a number and gets the message about 0, while the 20-digit text gets the whole-rupees
    // message, not the one about the limit.
    const Case cases[] = {
        {" 50000 ", 50000, {}},
        {"1000000000000", 1'000'000'000'000, {}},
        {"1000000000001", {}, "The amount can be at most 1,000,000,000,000"},
        {"99999999999999999999", {}, "Enter the budget in whole rupees"}, // beyond 64 bits
        {"", {}, "Enter the budget"},
        {"50,000", {}, "Enter the budget in whole rupees"},
        {"12.5", {}, "Enter the budget in whole rupees"},
        {"0", {}, "The budget must be more than 0"},
        {"-10", {}, "The budget must be more than 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const MonthlyBudget::Typed typed = MonthlyBudget::parse(c.typed);
        EXPECT_EQ(typed.amount, c.amount);
        EXPECT_EQ(typed.error, c.error);
    }
}

// The Monthly tab's figures follow the shown month, the budget and every added item.
TEST_F(MonthlyBudgetTest, TheShownMonthsSpendingAgainstTheBudget)
{
    WindowsFileStorage::initializeNow();
    TallovanState state;
    // The first pair names the element type for the other braces. December adds up to 20,000 +
    // 12,000 = 32,000; the other two dates lie just outside it, one on each side.
    for (const auto &[key, price] :
         {std::pair{"2026-12-01", "20000"}, {"2026-12-15", "12000"}, {"2026-11-30", "70000"}, {"2027-01-01", "5"}})
        ASSERT_TRUE(state.submitEntry("Rent", price, key, "10:00 AM").value("accepted").toBool());

    struct Case {
        const char *name;
        double budget;
        QDate month; // shown on the Monthly tab
        bool shown;
        QString text;
        double fill;
        bool over;
    };
    // The percentage in the text is rounded, the fill is not: 5 of 600 is 0.83 %, shown as 1 %
    // with a fill of about 0.0083. The fill stops at 1, and only spending above the budget is
    // over: 32,000 of 32,000 is not.
    const Case cases[] = {
        {"no budget", 0, QDate(2026, 12, 1), false, "", 0, false},
        {"under", 50000, QDate(2026, 12, 1), true, "Spent 32,000 · 64 % of 50,000", 0.64, false},
        {"exactly", 32000, QDate(2026, 12, 1), true, "Spent 32,000 · 100 % of 32,000", 1, false},
        {"over", 30000, QDate(2026, 12, 1), true, "Spent 32,000 · 107 % of 30,000", 1, true},
        // The month's last and first days count, the next month's first does not.
        {"another month", 50000, QDate(2026, 11, 1), true, "Spent 70,000 · 140 % of 50,000", 1, true},
        {"a month without items", 50000, QDate(2026, 10, 1), true, "Spent 0 · 0 % of 50,000", 0, false},
        {"a half percent rounds up", 64000, QDate(2026, 12, 1), true, "Spent 32,000 · 50 % of 64,000", 0.5, false},
        {"5 of 600 rounds to 1 %", 600, QDate(2027, 1, 1), true, "Spent 5 · 1 % of 600", 5.0 / 600, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The month is passed as local midnight in milliseconds since the epoch. In Berlin 1
        // December begins at 23:00 UTC on 30 November, so reading the value as UTC would pick the
        // wrong month.
        state.selectMonth(double(c.month.startOfDay().toMSecsSinceEpoch()));
        state.setMonthlyBudget(c.budget);
        EXPECT_EQ(state.budgetShown(), c.shown);
        EXPECT_EQ(state.budgetText(), c.text);
        EXPECT_DOUBLE_EQ(state.budgetFill(), c.fill);
        EXPECT_EQ(state.overBudget(), c.over);
    }

    // Another tab's total and a searched date leave the month's figures alone; an item added to the
    // month moves them at once.
    state.selectMonth(double(QDate(2026, 12, 1).startOfDay().toMSecsSinceEpoch()));
    // The last case left a budget of 600 behind.
    state.setMonthlyBudget(50000);
    state.setSelectedTabIndex(0);
    state.selectDate("2026-12-01");
    EXPECT_EQ(state.budgetText(), "Spent 32,000 · 64 % of 50,000");
    QSignalSpy changed(&state, &TallovanState::changed);
    // The new item is not on the searched date, yet it counts: 32,000 + 18,000 reaches the budget
    // exactly.
    ASSERT_TRUE(state.submitEntry("Fuel", "18000", "2026-12-10", "10:00 AM").value("accepted").toBool());
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(state.budgetText(), "Spent 50,000 · 100 % of 50,000");
}

TEST_F(MonthlyBudgetTest, TheDrawersBudgetIsStoredRefusedOrTurnedOff)
{
    auto shell = std::make_unique<ShellState>();
    shell->classBegin();
    shell->componentComplete();
    EXPECT_EQ(shell->monthlyBudget(), 0); // off by default
    QSignalSpy changed(shell.get(), &ShellState::monthlyBudgetChanged);

    EXPECT_EQ(shell->submitMonthlyBudget("abc"), "Enter the budget in whole rupees");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(shell->submitMonthlyBudget("50000"), "");
    EXPECT_EQ(shell->monthlyBudget(), 50000);
    EXPECT_EQ(shell->monthlyBudgetText(), "50,000");
    // The stored value is bare digits; only the text for display has the comma.
    EXPECT_EQ(run(Preferences::getString(MonthlyBudget::preferenceKey())), QString("50000"));

    // A new window reads it back; "Off" removes the key.
    ShellState next;
    run(next.loadMonthlyBudget());
    EXPECT_EQ(next.monthlyBudget(), 50000);
    next.turnOffMonthlyBudget();
    EXPECT_EQ(next.monthlyBudget(), 0);
    EXPECT_EQ(next.monthlyBudgetText(), "");
    EXPECT_EQ(run(Preferences::getString(MonthlyBudget::preferenceKey())), std::nullopt);

    // A window that may not write keeps the budget it had and says so.
    run(next.changeMonthlyBudget(700));
    // This state belongs to Preferences, not to the window, so it would outlast the test. It is
    // lifted right after the refused save, ahead of the ASSERT_EQ that can leave the test early.
    Preferences::setReadOnly("another window holds the data folder");
    QSignalSpy bars(&next, &ShellState::messageRequested);
    EXPECT_FALSE(run(next.changeMonthlyBudget(900)));
    Preferences::setReadOnly({});
    // 700 was saved before the lock; the refused 900 must not show as the budget.
    EXPECT_EQ(next.monthlyBudget(), 700);
    ASSERT_EQ(bars.count(), 1);
    EXPECT_EQ(bars[0][0].toString(), "Could not save the monthly budget");
    EXPECT_EQ(console.matching("Error saving the monthly budget: ").size(), 1);
}
