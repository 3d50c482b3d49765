#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// The optional monthly budget: the whole rupees the user means to spend in a month, kept as its
// digits under "monthlyBudget" in the preferences (a text: the amounts go beyond an INI integer).
// No key means no budget.
namespace MonthlyBudget {

QString preferenceKey();

// A typed budget, or why it is refused (the dialog's words).
struct Typed {
    std::optional<qint64> amount;
    QString error;
};
Typed parse(const QString &text);

// The stored budget; nothing when none is set or the stored value is not one. Raises StorageError
// when the preferences cannot be read.
QCoro::Task<std::optional<qint64>> read();
// Stores the budget; nothing removes it. Raises StorageError.
QCoro::Task<void> store(std::optional<qint64> amount);

// The share of the budget spent, in whole percent (halves away from 0): 32,000 of 50,000 gives 64.
qint64 percentUsed(double spent, qint64 budget);
// "64 % of 50,000"
QString shareText(double spent, qint64 budget);

} // namespace MonthlyBudget
