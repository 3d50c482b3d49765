/*
 * Drives the cash book screen's state object as its page would and checks what the list model
 * shows, what is stored and which signals are sent. A state starts its load when componentComplete
 * is called, so each test goes through waitLoaded before it acts. Changes then update the model
 * and start a save, which may end at once or later, so tests wait on the saved signal where that
 * matters. Signal spies are attached before the step they watch, since a local load or save can
 * finish inside the call. The clock is pinned, which fixes the opening period and the time given
 * to new entries.
 */
#include "test_support.h"

#include "fakes/in_memory_cloud.h"
#include "ui/cashbook/cash_transactions_model.h"
#include "ui/cashbook/credit_debit_page_state.h"

#include <QAbstractItemModelTester>
#include <QCoroTimer>
#include <QSignalSpy>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The remark comes last here, though it is the second key in the document.
Json entry(const char *date, double amount, const char *type, const char *remark)
{
    return Json{{"date", date}, {"remark", remark}, {"amount", amount}, {"type", type}};
}

// Reads the rows in the model's order through the role the list uses, so a comparison checks both
// which entries are shown and their order.
QStringList remarks(const CashTransactionsModel &model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.data(model.index(row, 0), CashTransactionsModel::RemarkRole).toString();
    return out;
}

// The in-memory cloud, with each document write taking a while, so that saves overlap.
class SlowCloud final : public Cloud {
public:
    CloudAuth &auth() override { return inner.auth(); }
    CloudDocuments &documents() override { return docs; }
    CloudFiles &files() override { return inner.files(); }

    // Declared before docs, which is built with a reference to it.
    InMemoryCloud inner;
    struct Docs final : CloudDocuments {
        explicit Docs(InMemoryCloud &c)
            : cloud(c)
        { }
        QCoro::Task<void> setMerge(QStringList path, Json fields) override
        {
            ++running;
            // Keeps the highest number of writes that were under way together. The count goes up
            // before the wait and down after the inner write, so two overlapping saves would leave
            // 2 here.
            maxRunning = std::max(maxRunning, running);
            co_await QCoro::sleepFor(30ms);
            co_await cloud.documents().setMerge(path, fields);
            --running;
        }
        QCoro::Task<void> update(QStringList path, Json fields) override
        {
            return cloud.documents().update(path, fields);
        }
        QCoro::Task<std::optional<Json>> get(QStringList path) override { return cloud.documents().get(path); }
        QCoro::Task<DocumentMap> getCollection(QStringList path) override
        {
            return cloud.documents().getCollection(path);
        }
        QCoro::Task<void> remove(QStringList path) override { return cloud.documents().remove(path); }
        InMemoryCloud &cloud;
        int running = 0;
        int maxRunning = 0;
    } docs{inner};
};

class CreditDebitPageStateTest : public ::testing::Test {
protected:
    void waitLoaded(CreditDebitPageState &state)
    {
        // Starts the load, as the QML engine does once a component is built. A local load may be
        // over when this returns, and waiting for the signal then would time out, so the spy is
        // used only while loading is still true.
        state.componentComplete();
        if (state.isLoading()) {
            QSignalSpy spy(&state, &CreditDebitPageState::isLoadingChanged);
            ASSERT_TRUE(spy.wait(2000));
        }
        ASSERT_FALSE(state.isLoading());
    }
    QString cashbookFile() const { return locations.path(QStringLiteral("cashbook/main.json")); }

    // The clock must be declared before the ScopedClock that refers to it. Pinned at 7 March 2025,
    // 14:05, it makes March 2025 the opening period.
    TempLocations locations;
    ZoneGuard zone{"Europe/Berlin"};
    FixedClock clock{QDateTime(QDate(2025, 3, 7), QTime(14, 5))};
    ScopedClock pinned{clock};
};

} // namespace

TEST_F(CreditDebitPageStateTest, MissingFileIsAnEmptyCashBook)
{
    CreditDebitPageState state;
    waitLoaded(state);
    EXPECT_TRUE(state.canChange());
    EXPECT_TRUE(state.isEmpty());
    EXPECT_EQ(state.periodLabel(), "March 2025");
    EXPECT_EQ(state.emptySubtitle(), "No records for this period");
    EXPECT_EQ(QStringList({state.totalCreditText(), state.totalDebitText(), state.balanceText()}),
              QStringList({"0", "0", "0"}));
    // The views used in these tests are 0 for a month, 1 for a year and 2 for all entries. With no
    // period to speak of, the text for an empty list changes too.
    state.chooseView(2);
    EXPECT_EQ(state.emptySubtitle(), "Track your cash flow here");
}

// A cash book that cannot be read is never replaced: the screen says why and refuses changes
// until a load succeeds.
TEST_F(CreditDebitPageStateTest, FailedLoadRefusesChangesAndNeverOverwrites)
{
    const QByteArray damaged = "{\"entries\": [{\"amount\": 5, ";
    writeFile(cashbookFile(), damaged);
    ConsoleCapture console;
    CreditDebitPageState state;
    // Attached before the load, because the message is sent while loading.
    QSignalSpy messages(&state, &CreditDebitPageState::messageRequested);
    waitLoaded(state);
    EXPECT_FALSE(state.canChange());
    ASSERT_FALSE(state.loadError().isEmpty());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0][0].toString(), "The cash book could not be read: " + state.loadError());
    EXPECT_LT(messages[0][1].toInt(), 0); // stays until dismissed
    EXPECT_EQ(console.matching("Error loading cashbook: ").size(), 1);

    // Three ways to a write: adding reports a refusal, while deleting and saving directly must
    // simply do nothing.
    EXPECT_FALSE(state.addTransaction("credit", "100", ""));
    state.deleteTransaction(0);
    state._saveData();
    // Lets anything already queued run, so that a late write would show in the checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(readFile(cashbookFile()), damaged);
    EXPECT_TRUE(QDir(locations.path("cashbook")).entryList({"*.bak-*"}).isEmpty());

    // Mended outside, read again: changes are taken.
    writeFile(cashbookFile(),
              documentText(Json{{"entries", Json::array({entry("2025-03-01T09:00:00.000", 5, "credit", "a")})}}));
    run(state._loadData());
    EXPECT_TRUE(state.canChange());
    EXPECT_TRUE(state.addTransaction("credit", "100", ""));
    // One entry from the mended file and the one just added; the refused one has not been kept
    // back for later.
    EXPECT_EQ(state.book()._transactions.size(), 2u);
}

TEST_F(CreditDebitPageStateTest, EntriesThatAreNotAListFailTheLoadToo)
{
    // Valid JSON, but an object where the list belongs. Taking it for an empty book would let the
    // next save replace it.
    writeFile(cashbookFile(), R"({"entries": {"a": 1}})");
    CreditDebitPageState state;
    waitLoaded(state);
    EXPECT_FALSE(state.canChange());
}

TEST_F(CreditDebitPageStateTest, ListModelFollowsViewsRowByRow)
{
    writeFile(cashbookFile(),
              documentText(Json{{"entries",
                                 Json::array({entry("2025-03-05T10:00:00.000", 1250, "credit", "march in"),
                                              entry("2025-02-10T10:00:00.000", 300, "debit", "feb out"),
                                              entry("2025-03-01T10:00:00.000", 200, "debit", "march out"),
                                              entry("2024-12-01T10:00:00.000", 50, "credit", "old")})}}));
    CreditDebitPageState state;
    auto *model = state.transactions();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Attached before the load, so even the first filling of the list has to come as inserted
    // rows. The count is still 0 at the end of the test.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    waitLoaded(state);
    // Only the two March entries are shown, in the order of the file.
    EXPECT_EQ(remarks(*model), QStringList({"march in", "march out"}));
    EXPECT_EQ(model->data(model->index(0, 0), CashTransactionsModel::AmountTextRole), "+ Rs. 1,250");
    EXPECT_EQ(model->data(model->index(1, 0), CashTransactionsModel::DateTextRole), "01 Mar 2025, 10:00 AM");
    EXPECT_EQ(state.totalCreditText(), "1,250");

    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    state.chooseView(2);
    EXPECT_EQ(remarks(*model), QStringList({"march in", "feb out", "march out", "old"}));
    EXPECT_EQ(inserted.size(), 2); // "feb out" and "old", each a run of its own
    state.chooseView(1);
    EXPECT_EQ(remarks(*model), QStringList({"march in", "feb out", "march out"}));
    EXPECT_EQ(removed.size(), 1);
    // In the year view this steps back a whole year, to 2024, where only "old" falls.
    state.prevDate();
    EXPECT_EQ(remarks(*model), QStringList({"old"}));
    state.chooseView(0); // the month of the stepped reference date
    // The step back left the reference date in March 2024. The one entry of that year is from
    // December, so the month is empty.
    EXPECT_EQ(state.periodLabel(), "March 2024");
    EXPECT_TRUE(state.isEmpty());
    EXPECT_EQ(resets.size(), 0);
}

// One save at a time: changes made while a save runs become one more save of the newest list.
TEST_F(CreditDebitPageStateTest, OverlappingSavesLandInOrder)
{
    SlowCloud cloud;
    ScopedCloud scoped(cloud);
    cloud.inner.signInAs(cloud.inner.addAccount("a@b.c", "secret"));
    CreditDebitPageState state;
    waitLoaded(state);
    QSignalSpy saved(&state, &CreditDebitPageState::saved);
    // The save this starts holds only "first" and waits in the slow write. The changes below are
    // made without returning to the event loop, so they all fall within that save.
    ASSERT_TRUE(state.addTransaction("credit", "1", "first"));
    ASSERT_TRUE(state.addTransaction("credit", "2", "second"));
    ASSERT_TRUE(state.addTransaction("debit", "3", "third"));
    // New entries go to the top, so the list is third, second, first, and row 1 is "second".
    state.deleteTransaction(1); // "second"
    EXPECT_TRUE(state.saving());
    // Sent after the follow-up save as well, so nothing is saving any more and both writes are in.
    ASSERT_TRUE(saved.wait(2000));
    EXPECT_FALSE(state.saving());
    EXPECT_EQ(cloud.docs.maxRunning, 1);
    const auto &writes = cloud.inner.writes();
    ASSERT_EQ(writes.size(), 2u); // the first change, then the newest list once
    const auto stored = cloud.inner.document(writes.back().path.split('/'));
    ASSERT_TRUE(stored);
    QStringList storedRemarks;
    for (const Json &e : (*stored)["entries"])
        storedRemarks << QString::fromStdString(e["remark"].get<std::string>());
    EXPECT_EQ(storedRemarks, QStringList({"third", "first"}));
}

TEST_F(CreditDebitPageStateTest, EmptyViewHasNoStatement)
{
    CreditDebitPageState state;
    waitLoaded(state);
    QSignalSpy messages(&state, &CreditDebitPageState::messageRequested);
    QSignalSpy previews(&state, &CreditDebitPageState::previewReady);
    state.generatePDF();
    // The message may have come during the call or may follow later; waiting is needed only in the
    // second case.
    ASSERT_TRUE(messages.size() == 1 || messages.wait(2000));
    EXPECT_EQ(messages[0][0].toString(), "No transactions to export");
    EXPECT_EQ(previews.size(), 0);
}

TEST_F(CreditDebitPageStateTest, AnUnreachableCloudSaysSoAndOffersTheRetry)
{
    InMemoryCloud cloud;
    ScopedCloud scoped(cloud);
    cloud.signInAs(cloud.addAccount("a@b.c", "secret"));
    // Placed under uid1, which has to be the id that the account added above received, or the
    // later load would find no entries.
    cloud.putDocument({"users", "uid1", "cashbook", "main_cashbook"},
                      Json{{"entries", Json::array({entry("2025-03-01T09:00:00.000", 5, "credit", "a")})}});
    cloud.setUnreachable(true);
    CreditDebitPageState state;
    QSignalSpy failures(&state, &CreditDebitPageState::cloudLoadFailed);
    waitLoaded(state);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0][0].toString(), "Could not reach your cloud data: The service is currently unavailable.");
    // Refused as after a damaged file: a book that was never read must not be written over.
    EXPECT_FALSE(state.addTransaction("credit", "100", ""));

    cloud.setUnreachable(false);
    state.reload(); // the bar's "Retry"
    QCoreApplication::processEvents();
    EXPECT_FALSE(state.isLoading());
    EXPECT_TRUE(state.canChange());
    EXPECT_EQ(state.book()._transactions.size(), 1u);
}

// A failed save stays on the screen until the cash book saves; then its bar goes.
TEST_F(CreditDebitPageStateTest, AFailedSaveIsWithdrawnOnceALaterSaveWorks)
{
    CreditDebitPageState state;
    waitLoaded(state);
    QSignalSpy told(&state, &CreditDebitPageState::messageRequested);
    QSignalSpy withdrawn(&state, &CreditDebitPageState::messageWithdrawn);
    QSignalSpy saved(&state, &CreditDebitPageState::saved);
    QDir().mkpath(cashbookFile()); // a folder in the record's place fails the write
    // A local save may end before addTransaction returns.
    const auto waitSaved = [&] { return !saved.isEmpty() || saved.wait(2000); };
    ASSERT_TRUE(state.addTransaction("credit", "100", ""));
    ASSERT_TRUE(waitSaved());
    // The signal is sent after the failed save too, so the spy is emptied or the next wait would
    // end at once on the old one.
    saved.clear();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0][0].toString().startsWith("Could not save the cash book: "))
        << told[0][0].toString().toStdString();
    EXPECT_TRUE(withdrawn.isEmpty());

    QDir(cashbookFile()).removeRecursively();
    ASSERT_TRUE(state.addTransaction("debit", "40", ""));
    ASSERT_TRUE(waitSaved());
    ASSERT_EQ(withdrawn.size(), 1);
    // The withdrawal carries the same text as the message, which is how the matching bar can be
    // found.
    EXPECT_EQ(withdrawn[0][0].toString(), told[0][0].toString());
    EXPECT_TRUE(QFileInfo(cashbookFile()).isFile());
}

// The dialogs' dates: left as opened, an entry is dated now; picked, it takes its place by date.
// A row whose running balance moves is told as a change of that row.
TEST_F(CreditDebitPageStateTest, DatedEntriesAndEditsReachTheListAndTheFile)
{
    writeFile(
        cashbookFile(),
        documentText(Json{{"entries", Json::array({entry("2025-03-05T10:00:00.000", 1000, "credit", "salary")})}}));
    CreditDebitPageState state;
    auto *model = state.transactions();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    waitLoaded(state);
    auto balance
        = [&](int row) { return model->data(model->index(row, 0), CashTransactionsModel::BalanceTextRole).toString(); };
    EXPECT_EQ(state.todayKey(), "2025-03-07");
    EXPECT_EQ(state.nowTimeText(), "02:05 PM");
    // Dated now, 7 March 14:05, so it goes above the salary of 5 March. The bus fare of 1 March
    // goes below it.
    ASSERT_TRUE(state.addTransaction("debit", "100", "tea"));
    ASSERT_TRUE(state.addTransaction("debit", "50", "bus", "2025-03-01", "08:15 AM"));
    // "8" is not a full time of day, so the entry is refused rather than given a guessed time.
    EXPECT_FALSE(state.addTransaction("debit", "50", "bad", "2025-03-01", "8"));
    EXPECT_EQ(remarks(*model), QStringList({"tea", "salary", "bus"}));
    // Balances run from the oldest entry at the bottom up: the bus gives -50, the salary brings it
    // to 950 and the tea to 850.
    EXPECT_EQ(balance(0), "Balance Rs. 850");
    EXPECT_EQ(balance(2), "Balance -Rs. 50");

    // Attached after the additions, so that only changes caused by the edit are counted.
    QSignalSpy changedRows(model, &QAbstractItemModel::dataChanged);
    const QVariantMap bus = state.transactionAt(2);
    EXPECT_EQ(bus.value("dateKey"), "2025-03-01");
    EXPECT_EQ(bus.value("timeText"), "08:15 AM");
    EXPECT_EQ(bus.value("amount"), "50");
    // Moving the bus fare after the salary changes the balance of the salary's row.
    ASSERT_TRUE(state.editTransaction(2, "50", "bus", "2025-03-06", "08:15 AM"));
    EXPECT_EQ(remarks(*model), QStringList({"tea", "bus", "salary"}));
    // With the bus fare now later, the salary is the oldest entry and its balance goes from 950 to
    // 1,000, though the entry itself was not edited.
    EXPECT_EQ(balance(2), "Balance Rs. 1,000");
    EXPECT_GE(changedRows.size(), 1);
    // A row past the end gives an empty map, not an error.
    EXPECT_TRUE(state.transactionAt(9).isEmpty());

    QSignalSpy saved(&state, &CreditDebitPageState::saved);
    // The file is read only after a save still under way has ended; otherwise it could lack the
    // edit.
    if (state.saving()) {
        ASSERT_TRUE(saved.wait(2000));
    }
    const Json file = Json::parse(readFile(cashbookFile()).toStdString());
    ASSERT_EQ(file["entries"].size(), 3u);
    EXPECT_EQ(file["entries"][0]["date"], "2025-03-07T14:05:00.000");
    EXPECT_EQ(file["entries"][1]["date"], "2025-03-06T08:15:00.000");
}
