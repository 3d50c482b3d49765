#pragma once

#include <QString>
#include <QStringList>

// What one save of a book came to, handed to the screen that asked for it (and to no other).
struct SaveResult {
    // One line per reason something could not be written, as the user is told it ("Could not save
    // the sheet \"Trip\": the disk is full — your change is kept in the window; ...").
    QStringList failures;
    // Records the save found changed or deleted outside the application, as the user is told them.
    QStringList notices;
    // The keys (dates, sheet names) whose change could not be written, in the book's order.
    QStringList failedKeys;
    // The first failure in full, for the console; empty when none.
    QString error;
    // The save ran to its end: a failure told before and missing from `failures` now has been
    // saved since. False when the save stopped early or wrote nothing (saves blocked).
    bool complete = false;

    bool ok() const { return complete && failures.isEmpty(); }
    // Nothing to tell the user.
    bool isEmpty() const { return failures.isEmpty() && notices.isEmpty(); }
};
