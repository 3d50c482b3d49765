/*
 * Turns the outcome of loading a book into the texts the user sees and into what may be changed
 * afterwards. notice() and the LoadOutcome methods put the kept records and the failure into
 * words. StoreState remembers, for the store in use, the records set aside by key, and across
 * stores which of them are blocked; ChangeGate follows the running loads and says why a change
 * must wait. An empty text from notice(), incompleteReason() or refusal() means there is nothing
 * to tell.
 */
#include "services/record_store.h"

#include "core/formatting.h"

#include <algorithm>

namespace RecordStore {

QStringList LoadOutcome::places(KeptRecord::Why why) const
{
    QStringList out;
    for (const KeptRecord &record : kept)
        if (record.why == why)
            out << record.place;
    return out;
}

bool LoadOutcome::keeps(const QString &key) const
{
    // Records without a key all carry the same empty one, so an empty `key` must not match.
    // Unsavable records do not count here, as in incompleteReason(): their trouble is the name
    // they would be saved under, not the reading.
    return std::any_of(kept.begin(), kept.end(), [&](const KeptRecord &record) {
        return !key.isEmpty() && record.key == key && record.why != KeptRecord::Why::Unsavable;
    });
}

QString LoadOutcome::incompleteReason() const
{
    if (!read())
        return failureText;
    // With a.json unread and b.json unsavable the answer is "could not read a.json"; with b.json
    // alone it is empty.
    QStringList unread;
    for (const KeptRecord &record : kept)
        if (record.why != KeptRecord::Why::Unsavable)
            unread << record.place;
    return unread.isEmpty() ? QString() : QStringLiteral("could not read %1").arg(unread.join(QStringLiteral(", ")));
}

// A failed load counts against whatever key is asked for; after a load that worked, trouble with
// other keys is left out.
QString LoadOutcome::incompleteReason(const QString &key) const
{
    if (!read())
        return failureText;
    for (const KeptRecord &record : kept)
        if (record.why != KeptRecord::Why::Unsavable && record.key == key)
            return QStringLiteral("could not read %1").arg(record.place);
    return {};
}

namespace {

// "Could not read 1 record: entries/x.json — it is kept unchanged" and its plural.
QString keptLine(const QString &verb, const QStringList &names, const QString &one, const QString &many)
{
    if (names.size() == 1)
        return QStringLiteral("%1 1 %2: %3 — it is kept unchanged").arg(verb, one, names[0]);
    // The names go in with the last arg() call, so a "%1" inside a name is not taken for a
    // placeholder.
    return QStringLiteral("%1 %2 %3: %4 — they are kept unchanged")
        .arg(verb)
        .arg(names.size())
        .arg(many, Formatting::someNames(names));
}

QString countOf(qsizetype n, const QString &one, const QString &many)
{
    return n == 1 ? QStringLiteral("1 ") + one : QStringLiteral("%1 %2").arg(n).arg(many);
}

// A kept record as the bar names it: a date as the screens write it, a sheet by its name.
QString shownName(Book book, const KeptRecord &record)
{
    if (book == Book::Daily && record.why == KeptRecord::Why::NotARecord) {
        // A key that is not a date is shown as it stands, so the record is still named.
        const auto date = Formatting::parseDate(record.key);
        return date ? Formatting::date(*date, Formatting::DayMonthYear) : record.key;
    }
    if (book == Book::Sheets && record.why == KeptRecord::Why::NotARecord)
        return QStringLiteral("\"%1\"").arg(record.key);
    return record.place;
}

} // namespace

// An unreachable cloud is told alone, and so is an unreadable daily or cash book. For sheets a
// failed listing is only one line among others: cloud records come first, then the listing,
// records that did not parse, unread files and unsavable names. With nothing to tell, the joined
// text is empty.
QString notice(Book book, const LoadOutcome &outcome)
{
    using Why = KeptRecord::Why;
    if (outcome.failure == LoadOutcome::Failure::Unreachable)
        return QStringLiteral("Could not reach your cloud data: ") + outcome.failureText;
    if (outcome.failure == LoadOutcome::Failure::Unreadable) {
        switch (book) {
        case Book::Daily:
            return QStringLiteral("Some saved expenses could not be loaded. The stored files are kept; "
                                  "see the console for details.");
        case Book::Cashbook:
            // A cloud failure text is shown as it is; a local one gets the lead-in.
            return outcome.fromCloud ? outcome.failureText
                                     : QStringLiteral("The cash book could not be read: ") + outcome.failureText;
        case Book::Sheets:
            break; // the listing failed: told below, with what else there is to tell
        }
    }
    QStringList lines;
    const auto named = [&](Why why) {
        QStringList names;
        for (const KeptRecord &record : outcome.kept)
            if (record.why == why)
                names << shownName(book, record);
        return names;
    };
    if (const QStringList cloud = named(Why::NotACloudRecord); !cloud.isEmpty())
        lines << keptLine(QStringLiteral("Could not read"), cloud, QStringLiteral("cloud record"),
                          QStringLiteral("cloud records"));
    if (book == Book::Sheets && outcome.failure == LoadOutcome::Failure::Unreadable)
        lines << QStringLiteral("Could not load the sheets: %1. Stored files are kept: one is copied "
                                "aside before a save replaces it.")
                     .arg(outcome.failureText);
    if (const QStringList records = named(Why::NotARecord); !records.isEmpty())
        lines << (book == Book::Daily ? keptLine(QStringLiteral("Could not read"), records,
                                                 QStringLiteral("saved date"), QStringLiteral("saved dates"))
                                      : keptLine(QStringLiteral("Could not read"), records,
                                                 QStringLiteral("saved sheet"), QStringLiteral("saved sheets")));
    const QStringList unread = named(Why::UnreadFile);
    const QStringList unsavable = named(Why::Unsavable);
    // Sheets get their own wording: an unread sheet file may be replaced by a save once it is
    // copied, so the "kept unchanged" of keptLine() would promise too much.
    if (book == Book::Sheets) {
        if (!unread.isEmpty())
            lines << QStringLiteral("Could not read %1: %2. %3 kept: a copy is made before a save replaces it.")
                         .arg(countOf(unread.size(), QStringLiteral("sheet"), QStringLiteral("sheets")),
                              Formatting::someNames(unread),
                              unread.size() == 1 ? QStringLiteral("It is") : QStringLiteral("They are"));
        if (!unsavable.isEmpty())
            lines << QStringLiteral("Cannot save %1 under %2: %3. Rename %4 to keep changes.")
                         .arg(countOf(unsavable.size(), QStringLiteral("sheet"), QStringLiteral("sheets")),
                              unsavable.size() == 1 ? QStringLiteral("its name") : QStringLiteral("their names"),
                              Formatting::someNames(unsavable),
                              unsavable.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    } else {
        if (!unread.isEmpty())
            lines << keptLine(QStringLiteral("Could not read"), unread, QStringLiteral("record"),
                              QStringLiteral("records"));
        if (!unsavable.isEmpty())
            lines << (unsavable.size() == 1
                          ? QStringLiteral("Cannot save 1 record under its name: %1 — it is kept unchanged")
                                .arg(unsavable[0])
                          : QStringLiteral("Cannot save %1 records under their names: %2 — they are kept unchanged")
                                .arg(unsavable.size())
                                .arg(Formatting::someNames(unsavable)));
    }
    return lines.join(QLatin1Char('\n'));
}

QString keptRefusal(Book, const KeptRecord &kept)
{
    // Returns a clause without a subject or full stop; every reason but NotACloudRecord is told as
    // a saved file.
    if (kept.why == KeptRecord::Why::NotACloudRecord)
        return QStringLiteral("its cloud record could not be read and is kept unchanged");
    return QStringLiteral("its saved file could not be read and is kept unchanged");
}

QString changeRefusal(Book book, const KeptRecord &kept)
{
    // Carries its own leading blank, so that an empty reason leaves no gap: "bad date" becomes "
    // (bad date)".
    const QString why = kept.reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(kept.reason);
    if (book == Book::Daily) {
        const auto date = Formatting::parseDate(kept.key);
        const QString name = date ? Formatting::date(*date, Formatting::DayMonthYear) : kept.key;
        return QStringLiteral("%1 cannot be changed: its saved expenses could not be read%2 and are kept unchanged")
            .arg(name, why);
    }
    return QStringLiteral("This sheet cannot be changed: its saved items could not be read%1 and are kept unchanged")
        .arg(why);
}

// Returns whether the store changed. Only the records set aside are dropped; m_blocked goes by
// store id, so a store that was blocked still is when the user comes back to it.
bool StoreState::use(const QString &storeId)
{
    if (storeId == m_storeId)
        return false;
    // What was stored in one place says nothing about another.
    m_keptAside.clear();
    m_storeId = storeId;
    return true;
}

// Each load replaces what the one before it left. A blocking outcome marks the whole store and
// holds no single records; the next outcome that does not block lifts the mark.
void StoreState::loaded(const QString &storeId, const LoadOutcome &outcome)
{
    use(storeId);
    if (outcome.blocksChanges) {
        m_blocked.insert(storeId);
        m_keptAside.clear();
        return;
    }
    m_blocked.remove(storeId);
    m_keptAside.clear();
    // Only records that have a key and whose content could not be taken are held for kept();
    // unread files and unsavable names are left to notice(). Of two records with one key, the
    // later stays.
    for (const KeptRecord &record : outcome.kept)
        if (!record.key.isEmpty()
            && (record.why == KeptRecord::Why::NotARecord || record.why == KeptRecord::Why::NotACloudRecord))
            m_keptAside.insert(record.key, record);
}

// The pointer leads into m_keptAside: it holds only until the next loaded() or a use() that
// changes the store.
const KeptRecord *StoreState::kept(const QString &key) const
{
    const auto it = m_keptAside.constFind(key);
    return it == m_keptAside.cend() ? nullptr : &*it;
}

// Loads may overlap, hence a count, which is kept from going below zero. A failed load also sets
// m_loaded. The outcome that ends last decides the block, and since refusal() knows a block by its
// text, a blocking outcome needs a failureText that is not empty.
void ChangeGate::loadEnded(const LoadOutcome &outcome)
{
    if (m_loadsRunning > 0)
        --m_loadsRunning;
    m_loaded = true;
    m_blockedBy = outcome.blocksChanges ? outcome.failureText : QString();
}

// The order matters: a block is told even while a new load runs, and the account is mentioned only
// while loading. Once loading is over without a block, changes are allowed whatever
// `sessionSettled` says.
QString ChangeGate::refusal(bool sessionSettled) const
{
    if (!m_blockedBy.isEmpty())
        return m_book == Book::Cashbook ? QStringLiteral("The cash book could not be read: ") + m_blockedBy
                                        : QStringLiteral("Changes are off until your cloud data loads: ") + m_blockedBy;
    if (!loading())
        return {};
    if (!sessionSettled)
        return QStringLiteral("Waiting for your account");
    switch (m_book) {
    case Book::Daily:
        return QStringLiteral("Your expenses are loading");
    case Book::Sheets:
        return QStringLiteral("Your sheets are loading");
    case Book::Cashbook:
        break;
    }
    return QStringLiteral("The cash book is loading");
}

} // namespace RecordStore
