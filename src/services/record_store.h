#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// What the stores of the three books (the daily book, the sheets, the cash book) share: the one
// shape of a load's outcome, the one state of the store in use, the one text the user is told of
// a load, and the one rule for whether a screen may change its book. docs/dev/architecture.md,
// "The record-store contract".
namespace RecordStore {

enum class Book { Daily, Sheets, Cashbook };

// A stored record the load did not take into the book as it is stored: kept as it is, never
// written over (nor deleted), and named to the user.
struct KeptRecord {
    enum class Why {
        UnreadFile,      // a local file that could not be parsed (a copy is kept before it is replaced)
        NotARecord,      // a local record whose content is not one of its book ("items" not a list, a price
                         // that is no whole number): the record's key is refused for changes
        NotACloudRecord, // the same for a cloud document; a copy of it is kept under cloud-backup/
        Unsavable,       // read, but the store cannot write it back under its name
    };
    Why why = Why::UnreadFile;
    QString key;    // the date key or sheet name; empty when the name is no key of the book
    QString place;  // as the user is shown it: "entries/x.json", "sheets/Trip", "entries/dailyItems_…"
    QString reason; // why, for the console
};

// What one load of a book came to, besides its records (each store's LoadResult adds them).
struct LoadOutcome {
    enum class Failure {
        None,        // read: the records are the store's
        Unreachable, // the cloud could not be asked: the records are unknown, not none
        Unreadable,  // the store answered, but what it holds could not be read as the book
    };
    bool fromCloud = false;
    Failure failure = Failure::None;
    // The failure in the user's words (a cloud's own message, "the folder sheets cannot be read").
    QString failureText;
    // Changes must wait for a load that works: saving the records of this load would replace
    // what was never read (a cloud not reached, the cash book's one document unreadable).
    bool blocksChanges = false;
    QList<KeptRecord> kept;

    bool read() const { return failure == Failure::None; }
    // Not every record of the store was read: the store failed, or some record is kept aside as
    // unreadable.
    bool failed() const { return !incompleteReason().isEmpty(); }
    QStringList places(KeptRecord::Why why) const;
    // Whether `key` of the book was kept aside as unreadable (changes to it are refused).
    bool keeps(const QString &key) const;
    // For a caller that must have every record (an export, a report, an import): why this load
    // does not give them all; empty when it does.
    QString incompleteReason() const;
    // The same for one record of the book and the store's failure.
    QString incompleteReason(const QString &key) const;
};

// The one text the user is told about a load of `book`; empty when there is nothing to tell.
QString notice(Book book, const LoadOutcome &outcome);

// Why a save does not write a record kept aside, as its failure line gives it ("Could not save
// 11 Dec 2026: its saved file could not be read and is kept unchanged — ...").
QString keptRefusal(Book book, const KeptRecord &kept);
// Why a screen refuses a change to a record kept aside ("11 Dec 2026 cannot be changed: its
// saved expenses could not be read (...) and are kept unchanged").
QString changeRefusal(Book book, const KeptRecord &kept);

// Which store a book's store is using, whether its last load could read it, and what of it is
// kept aside. A save asks it before it writes anything.
class StoreState {
public:
    // The store now in use ("" local, the user id in the cloud); what was known of another store
    // is forgotten. Returns whether the store moved.
    bool use(const QString &storeId);
    const QString &storeId() const { return m_storeId; }
    // A load of `storeId` ended with `outcome`.
    void loaded(const QString &storeId, const LoadOutcome &outcome);
    // Why saves to the store in use write nothing now; empty when they may.
    bool savesBlocked() const { return m_blocked.contains(m_storeId); }
    // The record of `key` is kept aside in the store in use: the kept record, or nothing.
    const KeptRecord *kept(const QString &key) const;

private:
    QString m_storeId;
    QSet<QString> m_blocked;                // stores whose last load blocked changes
    QHash<QString, KeptRecord> m_keptAside; // by key, of the store in use
};

// Whether a screen's book takes changes now, and why not: while a load runs (or waits for the
// account's session), and after a load that blocks changes.
class ChangeGate {
public:
    // `loadingAtStart`: changes wait for the first load from the start (a screen that loads as it
    // is made), not only once a load has begun.
    explicit ChangeGate(Book book, bool loadingAtStart = true)
        : m_book(book)
        , m_loaded(!loadingAtStart)
    { }
    void loadStarted() { ++m_loadsRunning; }
    void loadEnded(const LoadOutcome &outcome);
    // A load runs, or none has ended yet (a screen's book is loading from its start).
    bool loading() const { return m_loadsRunning > 0 || !m_loaded; }
    bool canChange() const { return !loading() && m_blockedBy.isEmpty(); }
    // The reason for the screen ("Changes are off until your cloud data loads: …", "Waiting for
    // your account"); empty when changes are taken. `sessionSettled`: the account's kept session
    // is settled (the store in use is known).
    QString refusal(bool sessionSettled) const;
    // Why the last load blocked changes (its failure in the user's words); empty when it did not.
    QString blockedBy() const { return m_blockedBy; }
    bool loadFailed() const { return !m_blockedBy.isEmpty(); }

private:
    Book m_book;
    int m_loadsRunning = 0;
    bool m_loaded;
    QString m_blockedBy;
};

} // namespace RecordStore
