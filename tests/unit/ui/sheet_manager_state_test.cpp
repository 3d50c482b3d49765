/*
 * Drives a SheetManagerState over files in temporary folders and checks its row and tab models,
 * its messages and the files it leaves. open() builds the state and runs the load to its end; the
 * tests then act through the state's methods and read the models straight away. Writing to disk
 * finishes later, so settle() has to come before a look at a file. Clock and time zone are fixed,
 * so dates can be compared as text.
 */
#include "test_support.h"

#include "ui/sheets/sheet_list_models.h"
#include "ui/sheets/sheet_manager_state.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// Flattens each value with toString(), so numbers, dates and marks compare as plain text. A row
// without a value still adds an empty string, which keeps the list as long as the model.
QStringList rowTexts(const QAbstractItemModel &model, int role)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.data(model.index(row, 0), role).toString();
    return out;
}

// Counts rows rather than signals: a range from 2 to 4 adds 3. The lambdas hold this and stay
// connected as long as the model lives, so the counter must stay in place while the model can
// still change.
struct RowCounter {
    explicit RowCounter(QAbstractItemModel *model)
    {
        QObject::connect(model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex &, int first, int last) { removed += last - first + 1; });
        QObject::connect(model, &QAbstractItemModel::modelReset, [this] { ++resets; });
    }
    int inserted = 0, removed = 0, resets = 0;
};

// A loaded sheet screen over fresh locations, its models watched by QAbstractItemModelTester.
class SheetManagerStateTest : public ::testing::Test {
protected:
    ZoneGuard zone{"Europe/Berlin"};
    // The afternoon of 5 March 2025, which the tests expect back as "05-03-2025" in a row and
    // "05_Mar" in a file name.
    FixedClock clock{QDateTime(QDate(2025, 3, 5), QTime(14, 30))};
    ScopedClock scoped{clock};
    TempLocations locations;
    ConsoleCapture console;
    // Members are destroyed in reverse order: the testers go before the models they watch, and the
    // state before its folders and clock.
    std::unique_ptr<SheetManagerState> state;
    std::unique_ptr<QAbstractItemModelTester> rowsTester, tabsTester;

    // Runs once the members exist, so the temporary folders are in place, and before a test
    // creates its state.
    void SetUp() override { WindowsFileStorage::initializeNow(); }
    void open()
    {
        state = std::make_unique<SheetManagerState>();
        // Attached before the load, so the row changes of the load itself are checked too. Fatal
        // mode ends the run at the first inconsistent signal.
        rowsTester = std::make_unique<QAbstractItemModelTester>(state->rows(),
                                                                QAbstractItemModelTester::FailureReportingMode::Fatal);
        tabsTester = std::make_unique<QAbstractItemModelTester>(state->tabs(),
                                                                QAbstractItemModelTester::FailureReportingMode::Fatal);
        run(state->_loadData());
    }
    void settle()
    {
        // Asked first because a spy made after the signal would miss it and wait out the whole two
        // seconds. A failed ASSERT leaves settle() alone, and the calling test goes on.
        if (state->saving()) {
            QSignalSpy saved(state.get(), &SheetManagerState::saved);
            ASSERT_TRUE(saved.wait(2000));
        }
    }
    QString sheetPath(const QString &name) const { return locations.path(QStringLiteral("sheets/") + name + ".json"); }
    QStringList names() const { return rowTexts(*state->rows(), SheetRowsModel::NameRole); }
    QStringList tabs() const { return rowTexts(*state->tabs(), SheetTabsModel::NameRole); }
};

} // namespace

TEST_F(SheetManagerStateTest, AnEmptyStoreShowsOneEmptyDefaultAndWritesNothing)
{
    open();
    EXPECT_FALSE(state->isLoading());
    EXPECT_EQ(tabs(), QStringList{"Default"});
    EXPECT_EQ(state->tabs()->selectedRow(), 0);
    EXPECT_TRUE(state->isEmpty());
    EXPECT_FALSE(state->canDeleteSheet());
    EXPECT_EQ(state->grandTotal(), "0");
    // The tab exists in memory alone: opening an empty store must not create a record for it.
    EXPECT_FALSE(QFile::exists(sheetPath("Default")));
}

TEST_F(SheetManagerStateTest, ItemFlowsDrawRowByRowAndSaveEachChange)
{
    open();
    RowCounter rows(state->rows());
    ASSERT_TRUE(state->addItem("Rice", "10"));
    ASSERT_TRUE(state->addItem("Tea", "20"));
    ASSERT_TRUE(state->addItem("Salt", "1234.5"));
    // A missing price is refused without a row, which is why the counter below stands at 3 after
    // four calls.
    EXPECT_FALSE(state->addItem("Milk", ""));
    // New items go in at the top, so row 0 is the one added last. The row numbers used below
    // follow from this: 0 is Salt, 1 is Tea, 2 is Rice.
    EXPECT_EQ(names(), QStringList({"Salt", "Tea", "Rice"}));
    EXPECT_EQ(rowTexts(*state->rows(), SheetRowsModel::PriceRole), QStringList({"1,234.5", "20", "10"}));
    EXPECT_EQ(rowTexts(*state->rows(), SheetRowsModel::DateRole).first(), "05-03-2025");
    EXPECT_EQ(rowTexts(*state->rows(), SheetRowsModel::NumberRole), QStringList({"1", "2", "3"}));
    EXPECT_EQ(rows.inserted, 3);
    EXPECT_EQ(rows.resets, 0);

    state->toggleStatus(1, "tick");
    state->toggleStatus(0, "cross");
    EXPECT_EQ(rowTexts(*state->rows(), SheetRowsModel::MarkRole), QStringList({"cross", "tick", "normal"}));
    // The crossed item is left out, the ticked and the normal one count: 20 for Tea and 10 for
    // Rice make 30, without the 1234.5 for Salt.
    EXPECT_EQ(state->grandTotal(), "30");
    // The same price has two forms: "10" in the list's PriceRole, "10.0" from itemPriceText().
    EXPECT_EQ(state->itemPriceText(2), "10.0");
    ASSERT_TRUE(state->editItem(2, "Basmati", "5"));
    EXPECT_EQ(state->itemPriceText(2), "5.0");
    // The date goes in with the year first, is shown with the day first and is stored with a
    // midnight time, as the file check below shows.
    state->editDate(2, "2030-01-01");
    EXPECT_EQ(rowTexts(*state->rows(), SheetRowsModel::DateRole).last(), "01-01-2030");

    state->deleteItem(1);
    EXPECT_EQ(names(), QStringList({"Salt", "Basmati"}));
    // Numbers follow the position, so the rows below a deleted one move up: Basmati changes from 3
    // to 2.
    EXPECT_EQ(rowTexts(*state->rows(), SheetRowsModel::NumberRole), QStringList({"1", "2"}));
    state->undo();
    // Tea returns to its old place in the middle, not to the top as a new item would. The undo
    // takes back the deletion and leaves the earlier edits alone.
    EXPECT_EQ(names(), QStringList({"Salt", "Tea", "Basmati"}));
    state->redo();
    EXPECT_EQ(names(), QStringList({"Salt", "Basmati"}));
    EXPECT_EQ(rows.resets, 0);
    settle();
    const Json stored = Json::parse(readFile(sheetPath("Default")).toStdString());
    EXPECT_EQ(stored["items"].size(), 2u);
    EXPECT_EQ(stored["items"][1]["date"], "2030-01-01T00:00:00.000");
    EXPECT_EQ(stored["items"][1]["status"], "normal");
    // Compares the JSON text, because as numbers 5 and 5.0 would be equal and a price stored as an
    // integer would pass.
    EXPECT_EQ(stored["items"][1]["price"].dump(), "5.0");

    // Undo and redo with nothing to do save nothing.
    state->undo();
    state->undo();
    settle();
    // Earlier saves have ended and their lines are gone, so a line found now can come from the
    // last undo() alone.
    console.lines.clear();
    state->undo();
    EXPECT_TRUE(console.matching("Saving sheets").isEmpty());
}

TEST_F(SheetManagerStateTest, SheetFlows)
{
    open();
    // The returned text is what the field shows. Empty means there is nothing to tell, which
    // covers success as well as the silent refusal of an empty name further down.
    EXPECT_EQ(state->addSheet("Groceries"), "");
    EXPECT_EQ(tabs(), QStringList({"Default", "Groceries"}));
    EXPECT_EQ(state->currentSheet(), "Groceries");
    EXPECT_TRUE(state->canDeleteSheet());
    EXPECT_EQ(state->tabs()->selectedRow(), 1);
    state->addItem("Rice", "10");
    EXPECT_EQ(state->addSheet("Work"), "");
    // A new sheet goes in right behind Default, ahead of the older ones: Work takes the second
    // place and Groceries moves to the third.
    EXPECT_EQ(tabs(), QStringList({"Default", "Work", "Groceries"}));

    // Names the store would refuse: told under the field, nothing changes.
    struct Refused {
        const char *name;
        const char *message;
        const char *renameMessage; // renames are trimmed first
    } refused[] = {
        {"a/b", "This name cannot be used: it holds the character /", nullptr},
        {"CON", "This name cannot be used: CON is a reserved device name on Windows", nullptr},
        {"..", "This name cannot be used: it names a directory", nullptr},
        {"List.", "This name cannot be used: it ends in a dot or a space", nullptr},
        {"List ", "This name cannot be used: it ends in a dot or a space", "-"}, // trimmed, a fine name
        {"   ", "A sheet name cannot be only spaces", ""},
        {"tab\tname", "This name cannot be used: it holds a control character", nullptr},
    };
    for (const auto &c : refused) {
        EXPECT_EQ(state->addSheet(c.name), c.message) << c.name;
        // A null renameMessage expects the same text as addSheet(), an empty one expects silence,
        // and "-" skips the rename, since "List " trimmed to "List" would be accepted and change
        // the tabs compared below.
        if (!c.renameMessage || std::string(c.renameMessage) != "-") {
            EXPECT_EQ(state->renameSheet(c.name), c.renameMessage ? c.renameMessage : c.message) << c.name;
        }
    }
    EXPECT_EQ(tabs(), QStringList({"Default", "Work", "Groceries"}));
    EXPECT_EQ(state->addSheet(""), "") << "empty: silently refused";

    // Rename: trimmed; onto another sheet's name refused; to only spaces ignored.
    EXPECT_EQ(state->renameSheet("  Office "), "");
    // A renamed sheet moves to the end: Work stood second, Office stands last.
    EXPECT_EQ(tabs(), QStringList({"Default", "Groceries", "Office"}));
    EXPECT_EQ(state->renameSheet("Groceries"), "A sheet named Groceries already exists");
    EXPECT_EQ(state->renameSheet("   "), "");
    EXPECT_EQ(state->currentSheet(), "Office");
    settle();
    // Both files are checked, as a rename that wrote the new record but kept the old one would
    // bring Work back at the next load.
    EXPECT_FALSE(QFile::exists(sheetPath("Work")));
    EXPECT_TRUE(QFile::exists(sheetPath("Office")));

    // Next and previous round the ends.
    state->selectNeighbour(1);
    EXPECT_EQ(state->currentSheet(), "Default");
    state->selectNeighbour(-1);
    EXPECT_EQ(state->currentSheet(), "Office");

    // Delete the selected sheet: the first tab is selected; undo restores it at the end.
    state->selectSheet("Groceries");
    EXPECT_EQ(names(), QStringList{"Rice"});
    state->deleteSheet();
    EXPECT_EQ(state->currentSheet(), "Default");
    EXPECT_EQ(tabs(), QStringList({"Default", "Office"}));
    settle();
    EXPECT_FALSE(QFile::exists(sheetPath("Groceries")));
    state->undo();
    EXPECT_EQ(tabs(), QStringList({"Default", "Office", "Groceries"}));
    // The undo brings the sheet and its file back but leaves the selection where it was.
    EXPECT_EQ(state->currentSheet(), "Default");
    settle();
    EXPECT_TRUE(QFile::exists(sheetPath("Groceries")));

    // "Default" is never deleted from the screen; renamed, it can be.
    state->deleteSheet();
    EXPECT_EQ(tabs(), QStringList({"Default", "Office", "Groceries"}));
    // The protection hangs on the name, not on the tab: the same sheet can be deleted as soon as
    // it is called Home.
    EXPECT_EQ(state->renameSheet("Home"), "");
    EXPECT_TRUE(state->canDeleteSheet());
}

TEST_F(SheetManagerStateTest, AnUndoneItemReturnsToTheSheetItWasDeletedFrom)
{
    // Renamed after the deletion: the undo follows the sheet to its new name, and so does the file.
    open();
    state->addItem("x", "1");
    state->deleteItem(0);
    EXPECT_EQ(state->renameSheet("Better"), "");
    state->undo();
    EXPECT_EQ(names(), QStringList{"x"});
    settle();
    const Json stored = Json::parse(readFile(sheetPath("Better")).toStdString());
    ASSERT_EQ(stored["items"].size(), 1u);
    EXPECT_EQ(stored["items"][0]["name"], "x");

    // Deleted with its sheet, and a namesake made since: the item goes back to the restored sheet.
    state->addSheet("Groceries");
    state->addItem("Cherries", "3");
    state->addItem("Bread", "2");
    // Bread was added last and is row 0, so row 1 is Cherries.
    state->deleteItem(1);
    state->deleteSheet();
    state->addSheet("Groceries");
    // The undos run backwards through the deletions. The first restores the sheet, as "Groceries
    // (2)" because its name is taken by now; the second puts Cherries back into that sheet, below
    // Bread. The selection stays on the new, empty Groceries.
    state->undo();
    state->undo();
    EXPECT_EQ(tabs(), QStringList({"Groceries", "Better", "Groceries (2)"})); // Default was renamed
    EXPECT_TRUE(state->isEmpty()) << "the new Groceries stays empty";
    state->selectSheet("Groceries (2)");
    EXPECT_EQ(names(), QStringList({"Bread", "Cherries"}));
}

TEST_F(SheetManagerStateTest, RedoOfTheSelectedSheetsDeletionLeavesItsNameWithNoTab)
{
    open();
    state->addSheet("Trip");
    state->deleteSheet();
    state->selectSheet("Trip"); // not there: nothing to select
    EXPECT_EQ(state->currentSheet(), "Default");
    state->undo();
    // The undo left Default selected, so Trip has to be chosen before the redo can delete the
    // selected sheet.
    state->selectSheet("Trip");
    state->redo();
    // Unlike deleteSheet(), the redo does not move to the first tab: the name stays current while
    // no row matches it, hence -1.
    EXPECT_EQ(state->currentSheet(), "Trip");
    EXPECT_EQ(state->tabs()->selectedRow(), -1);
    EXPECT_TRUE(state->isEmpty());
    // Adding an item under the name that has no tab creates the sheet again.
    state->addItem("Bag", "5");
    EXPECT_EQ(tabs(), QStringList({"Default", "Trip"}));
}

TEST_F(SheetManagerStateTest, ALoadThatCouldNotReadEverythingIsToldOnce)
{
    writeFile(sheetPath("Broken"), "{");
    writeFile(sheetPath("Odd?"), R"({"sheetName": "Odd?", "items": []})");
    // Built by hand instead of through open(), because the spy must be connected after the state
    // exists and before the load sends its message.
    state = std::make_unique<SheetManagerState>();
    QSignalSpy messages(state.get(), &SheetManagerState::messageRequested);
    run(state->_loadData());
    ASSERT_EQ(messages.size(), 1);
    const QString text = messages[0][0].toString();
    EXPECT_TRUE(text.contains("sheets/Broken.json")) << text.toStdString();
    EXPECT_TRUE(text.contains("Odd?")) << text.toStdString();
    // Broken gets no tab, while Odd? loads although its name is reported. Default is added behind
    // it without having a file.
    EXPECT_EQ(rowTexts(*state->tabs(), SheetTabsModel::NameRole), QStringList({"Odd?", "Default"}));
    // The unsafe name can be renamed to a safe one, which is then stored.
    state->selectSheet("Odd?");
    state->addItem("x", "1");
    EXPECT_EQ(state->renameSheet("Odd"), "");
    settle();
    EXPECT_TRUE(QFile::exists(sheetPath("Odd")));
}

TEST_F(SheetManagerStateTest, TheReceiptOpensThePreviewWithItsFileName)
{
    // A static setting, shared by all states, so it is put back to 2000 further down.
    SheetManagerState::setLoaderWaitMs(0);
    open();
    state->addSheet("Home Items");
    state->addItem("Rice", "100");
    QSignalSpy previews(state.get(), &SheetManagerState::previewReady);
    QSignalSpy loader(state.get(), &SheetManagerState::loaderVisibleChanged);
    state->startReceipt();
    ASSERT_TRUE(previews.wait(10000));
    SheetManagerState::setLoaderWaitMs(2000);
    // One change shows the loader and one hides it.
    EXPECT_EQ(loader.size(), 2);
    auto *preview = previews[0][0].value<PdfPreviewState *>();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->fileName(), "Receipt_Home Items_05_Mar.pdf");

    // A long name is shortened for the save dialog to what a file system takes, its end kept.
    const QString longName = "Receipt_" + QString(250, QChar(0x0627)) + "_05_Mar.pdf"; // two bytes each
    const QString fitting = PdfPreviewState::fittingFileName(longName);
    // Measured in UTF-8 bytes, since size() of the QString itself would count the two-byte letters
    // once.
    EXPECT_LE(fitting.toUtf8().size(), 255);
    EXPECT_TRUE(fitting.startsWith("Receipt_"));
    EXPECT_TRUE(fitting.endsWith("_05_Mar.pdf"));
    EXPECT_EQ(PdfPreviewState::fittingFileName(preview->fileName()), preview->fileName());
}

// A sheet that could not be saved is told once; its bar goes when a later save writes it, and a
// new failure of it is told again.
TEST_F(SheetManagerStateTest, AFailedSaveIsToldOnceAndWithdrawnOnceTheSheetSaves)
{
    open();
    QSignalSpy told(state.get(), &SheetManagerState::messageRequested);
    QSignalSpy withdrawn(state.get(), &SheetManagerState::messageWithdrawn);
    // Picks messages by their fixed beginning and keeps the whole text, so that it can be compared
    // with the withdrawn one. It reads the spy anew at each call, so the count covers the whole
    // test so far.
    const auto failures = [&] {
        QStringList out;
        for (const auto &args : told)
            if (args[0].toString().startsWith("Could not save the sheet \"Default\": "))
                out << args[0].toString();
        return out;
    };
    QDir().mkpath(sheetPath("Default")); // a folder in the record's place fails the write
    for (const char *name : {"Salt", "Rice"}) {
        ASSERT_TRUE(state->addItem(name, "15"));
        // Waiting inside the loop makes two separate saves fail; without it both items could end
        // up in one save.
        settle();
    }
    ASSERT_EQ(failures().size(), 1) << "the same failure again is not stacked";
    EXPECT_TRUE(withdrawn.isEmpty());

    QDir(sheetPath("Default")).removeRecursively();
    ASSERT_TRUE(state->addItem("Tea", "5"));
    settle();
    ASSERT_EQ(withdrawn.size(), 1);
    // The withdrawal carries exactly the text that was told, which is how a bar can be matched to
    // it.
    EXPECT_EQ(withdrawn[0][0].toString(), failures()[0]);
    EXPECT_TRUE(QFileInfo(sheetPath("Default")).isFile());

    // The file has to go first, as mkpath() cannot make a folder where a file stands.
    QFile::remove(sheetPath("Default"));
    QDir().mkpath(sheetPath("Default"));
    ASSERT_TRUE(state->addItem("Milk", "7"));
    settle();
    // The spy still holds the first message, so 2 means one new one.
    EXPECT_EQ(failures().size(), 2) << "told again after it had been withdrawn";
}
