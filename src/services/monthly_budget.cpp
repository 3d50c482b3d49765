/*
 * Judges budget texts and works out how much of the budget is spent. The dialog's input and the
 * stored digits go through the same parse(), so both obey one set of rules. store() writes its
 * amount unchecked: a 0 would be saved as "0" and then read back as no budget.
 */
#include "services/monthly_budget.h"

#include "core/amounts.h"
#include "core/formatting.h"
#include "core/records.h"
#include "services/preferences.h"

#include <cmath>

QString MonthlyBudget::preferenceKey()
{
    return QStringLiteral("monthlyBudget");
}

MonthlyBudget::Typed MonthlyBudget::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {std::nullopt, QStringLiteral("Enter the budget")};
    const auto amount = Records::parseWholeNumber(trimmed);
    if (!amount)
        return {std::nullopt, QStringLiteral("Enter the budget in whole rupees")};
    if (*amount <= 0)
        return {std::nullopt, QStringLiteral("The budget must be more than 0")};
    // An empty text means the amount is within the limit; otherwise the text becomes the dialog's
    // error.
    if (const QString tooLarge = Amounts::tooLarge(double(*amount)); !tooLarge.isEmpty())
        return {std::nullopt, tooLarge};
    return {amount, {}};
}

QCoro::Task<std::optional<qint64>> MonthlyBudget::read()
{
    const std::optional<QString> stored = co_await Preferences::getString(preferenceKey());
    if (!stored)
        co_return std::nullopt;
    // A hand-edited value that the dialog would refuse counts as no budget.
    co_return parse(*stored).amount;
}

QCoro::Task<void> MonthlyBudget::store(std::optional<qint64> amount)
{
    if (amount)
        co_await Preferences::setString(preferenceKey(), QString::number(*amount));
    else
        co_await Preferences::remove(preferenceKey());
}

qint64 MonthlyBudget::percentUsed(double spent, qint64 budget)
{
    // Guards the division: without a positive budget there is no share to tell.
    if (budget <= 0)
        return 0;
    // 32,250 of 50,000 is 64.5, which becomes 65; overspending goes past 100.
    return std::llround(spent * 100.0 / double(budget));
}

QString MonthlyBudget::shareText(double spent, qint64 budget)
{
    return QStringLiteral("%1 % of %2")
        .arg(Formatting::decimal(double(percentUsed(spent, budget)), u"#,##0"),
             Formatting::decimal(double(budget), u"#,##0"));
}
