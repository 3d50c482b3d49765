/*
 * Pins down how SheetBook keeps named lists of priced items through adding, marking, editing,
 * renaming, deleting and totalling. Item calls act on the sheet named by _currentSheet, which may
 * name a sheet that does not exist. A deletion pushes an entry on _undoStack, _undo moves it to
 * _redoStack and _redo normally moves it back, so the order of calls decides what each stack
 * holds. takeDeletions separately hands out the names of sheets that are gone.
 */
#include "books/sheet_book.h"

#include <gtest/gtest.h>

namespace {

// The time is 14:30 and not midnight, so a date edit that resets the time can be seen.
Records::LocalDateTime at(int day)
{
    return Records::LocalDateTime{QDateTime(QDate(2025, 3, day), QTime(14, 30)), 0};
}

Records::SheetItem item(const QString &name, double price, const QString &status = QStringLiteral("normal"))
{
    Records::SheetItem i;
    i.name = name;
    i.price = price;
    i.date = at(5);
    i.status = status;
    return i;
}

// Takes a revision of its own for each sheet, as these are built by hand and not through
// _addSheet.
Sheet sheet(const QString &name, SheetItems items = {})
{
    return Sheet{name, std::move(items), SheetBook::nextRevision()};
}

// A missing sheet and an empty one both give an empty list; tests that must tell them apart ask
// find or names.
QStringList itemNames(const SheetBook &book, const QString &sheetName)
{
    QStringList out;
    if (const Sheet *s = book.find(sheetName))
        for (const auto &i : s->items)
            out << i.name;
    return out;
}

// Default, A, B (A holds a, b, c).
SheetBook threeSheets()
{
    SheetBook book;
    book.replaceSheets(
        {sheet(QStringLiteral("Default")),
         sheet(QStringLiteral("A"),
               {item(QStringLiteral("a"), 1), item(QStringLiteral("b"), 2), item(QStringLiteral("c"), 3)}),
         sheet(QStringLiteral("B"), {item(QStringLiteral("x"), 9)})});
    return book;
}

} // namespace

TEST(SheetBook, LoadAddsAnEmptyDefaultAtTheEndOnlyWhenMissing)
{
    SheetBook book;
    book.replaceSheets({sheet(QStringLiteral("A"))});
    EXPECT_EQ(book.names(), QStringList({QStringLiteral("A"), QStringLiteral("Default")}));
    EXPECT_EQ(book._currentSheet, QStringLiteral("Default"));
    SheetBook empty;
    empty.replaceSheets({});
    EXPECT_EQ(empty.names(), QStringList{QStringLiteral("Default")});
    EXPECT_TRUE(empty.currentItems().empty());
}

TEST(SheetBook, NewSheetOrder)
{
    // A new sheet goes in right behind Default, which stays first. Naming a sheet that exists
    // moves it to that place: from Default, A, B, adding B gives Default, B, A.
    struct Case {
        const char *name;
        QStringList expected;
    } cases[] = {
        {"Groceries", {"Default", "Groceries", "A", "B"}},
        {"B", {"Default", "B", "A"}},
        {"Default", {"Default", "A", "B"}},
        {"  ", {"Default", "  ", "A", "B"}}, // the model takes the text as typed
    };
    for (const auto &c : cases) {
        SheetBook book = threeSheets();
        ASSERT_TRUE(book._addSheet(QString::fromLatin1(c.name))) << c.name;
        EXPECT_EQ(book.names(), c.expected) << c.name;
        EXPECT_EQ(book._currentSheet, QString::fromLatin1(c.name));
    }
    SheetBook book = threeSheets();
    book._addSheet(QStringLiteral("B"));
    EXPECT_EQ(itemNames(book, QStringLiteral("B")), QStringList{QStringLiteral("x")}) << "B keeps its items";
    // An empty name is refused, though one made of two spaces is accepted above.
    EXPECT_FALSE(book._addSheet(QString()));
}

TEST(SheetBook, MarksCycle)
{
    // Pressing the mark an item already has sets it back to normal; pressing the other one
    // replaces it directly. An empty status, as a new item has it, behaves like normal.
    struct Case {
        const char *from;
        const char *press;
        const char *to;
    } cases[] = {
        {"", "tick", "tick"},       {"normal", "tick", "tick"},   {"tick", "tick", "normal"},
        {"tick", "cross", "cross"}, {"cross", "cross", "normal"}, {"cross", "tick", "tick"},
        {"", "cross", "cross"},
    };
    for (const auto &c : cases) {
        SheetBook book;
        book.replaceSheets(
            {sheet(QStringLiteral("Default"), {item(QStringLiteral("t"), 1, QString::fromLatin1(c.from))})});
        ASSERT_TRUE(book._toggleStatus(0, QString::fromLatin1(c.press)));
        EXPECT_EQ(book.currentItems()[0].status, QString::fromLatin1(c.to)) << c.from << " + " << c.press;
    }
}

TEST(SheetBook, PricesAtTheLimit)
{
    // The limit of 1e12 is itself allowed; one more is a problem. Amounts too large for a double,
    // such as 1e999, are reported as over the limit too, while text that is no number raises no
    // problem and counts as 0.
    struct Case {
        const char *typed;
        const char *problem;
        double price; // what the item takes when the dialog lets it through
    } cases[] = {
        {"1e12", "", 1e12},
        {"1000000000001", "The amount can be at most 1,000,000,000,000", 0},
        {"1e308", "The amount can be at most 1,000,000,000,000", 0},
        {"1e999", "The amount can be at most 1,000,000,000,000", 0},
        {"inf", "The amount can be at most 1,000,000,000,000", 0},
        {"nan", "", 0},
        {"abc", "", 0},
        {"-0", "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(SheetBook::priceProblem(QString::fromLatin1(c.typed)), QString::fromLatin1(c.problem));
        EXPECT_EQ(SheetBook::parsePrice(QString::fromLatin1(c.typed)), c.price);
    }
    // Stored beyond the limit: kept, counted 0, named.
    SheetBook book;
    book.replaceSheets(
        {sheet(QStringLiteral("Default"),
               {item(QStringLiteral("a"), 1e19), item(QStringLiteral("b"), 5), item(QStringLiteral("c"), -0.0)})});
    EXPECT_EQ(book.grandTotal(), 5);
    EXPECT_EQ(book.currentItems()[0].price, 1e19);
    EXPECT_EQ(book.uncountedPrices(), QStringList{QStringLiteral("10000000000000000000 in \u201CDefault\u201D")});
}

TEST(SheetBook, GrandTotalLeavesCrossedItemsOut)
{
    SheetBook book;
    book.replaceSheets({sheet(QStringLiteral("Default"),
                              {item(QStringLiteral("a"), 10), item(QStringLiteral("b"), 20, QStringLiteral("tick")),
                               item(QStringLiteral("c"), 30, QStringLiteral("cross"))})});
    EXPECT_EQ(book.grandTotal(), 30);
    // The name is set directly, without a check that such a sheet exists; the total is then 0 and
    // no other sheet stands in.
    book._currentSheet = QStringLiteral("Missing");
    EXPECT_EQ(book.grandTotal(), 0);
}

TEST(SheetBook, AddAndEditItems)
{
    SheetBook book;
    book.replaceSheets({});
    // Selects a sheet that isn't there. Accepting an item creates it after Default, which
    // replaceSheets has added to the empty book.
    book._currentSheet = QStringLiteral("Gone");
    // An empty price or name is refused, which differs from a price such as abc: that one is
    // accepted as 0.
    EXPECT_FALSE(book._addItem(QStringLiteral("Tea"), QString(), at(1)));
    EXPECT_FALSE(book._addItem(QString(), QStringLiteral("5"), at(1)));
    ASSERT_TRUE(book._addItem(QStringLiteral("Milk"), QStringLiteral("abc"), at(1)));
    ASSERT_TRUE(book._addItem(QStringLiteral(" Tea "), QStringLiteral(" 7.5 "), at(2)));
    EXPECT_EQ(book.names(), QStringList({QStringLiteral("Default"), QStringLiteral("Gone")}))
        << "a missing selected sheet is created at the end";
    const auto &items = book.currentItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, QStringLiteral(" Tea ")) << "new items go on top, names as typed";
    EXPECT_EQ(items[0].price, 7.5);
    EXPECT_TRUE(items[0].status.isEmpty()) << "no mark until the first one";
    EXPECT_EQ(items[1].price, 0) << "an unparsable price is 0";

    EXPECT_TRUE(book._editItem(1, QStringLiteral("Milk 2"), QStringLiteral("12")));
    EXPECT_EQ(book.currentItems()[1].name, QStringLiteral("Milk 2"));
    EXPECT_EQ(book.currentItems()[1].date, at(1)) << "editing keeps the date";
    EXPECT_FALSE(book._editItem(5, QStringLiteral("x"), QStringLiteral("1")));
    EXPECT_FALSE(book._editItem(0, QStringLiteral("x"), QString()));
    // Takes a date without a time, so the 14:30 the item was added with becomes midnight.
    EXPECT_TRUE(book._editDate(0, QDate(2030, 1, 2)));
    EXPECT_EQ(book.currentItems()[0].date.toIsoText(), QStringLiteral("2030-01-02T00:00:00.000"));
}

TEST(SheetBook, PriceTextKeepsAPointZero)
{
    const std::pair<double, const char *> cases[]
        = {{5, "5.0"}, {12, "12.0"}, {7.5, "7.5"}, {0, "0.0"}, {-3, "-3.0"}, {0.1, "0.1"}, {1234567.25, "1234567.25"}};
    for (const auto &[price, text] : cases)
        EXPECT_EQ(SheetBook::priceText(price), QString::fromLatin1(text)) << price;
}

TEST(SheetBook, UndoAndRedoOfItemDeletions)
{
    SheetBook book = threeSheets();
    book._currentSheet = QStringLiteral("A");
    ASSERT_TRUE(book._deleteItem(1));
    EXPECT_EQ(itemNames(book, QStringLiteral("A")), QStringList({QStringLiteral("a"), QStringLiteral("c")}));
    ASSERT_TRUE(book._undo());
    EXPECT_EQ(itemNames(book, QStringLiteral("A")),
              QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}))
        << "back at its position";
    ASSERT_TRUE(book._redo());
    EXPECT_EQ(itemNames(book, QStringLiteral("A")), QStringList({QStringLiteral("a"), QStringLiteral("c")}));
    ASSERT_TRUE(book._undo());
    // The undo, redo and undo have moved one and the same entry back and forth, so it now waits
    // for redo and _undoStack is empty until the next deletion.
    EXPECT_EQ(book._redoStack.size(), 1u);
    book._deleteItem(0);
    EXPECT_TRUE(book._redoStack.empty()) << "a new deletion empties the redo stack";
    // Index 7 is out of range: the failed deletion records nothing, and the one entry counted next
    // comes from deleting index 0.
    EXPECT_FALSE(book._deleteItem(7));
    EXPECT_EQ(book._undoStack.size(), 1u);

    SheetBook idle;
    EXPECT_FALSE(idle._undo());
    EXPECT_FALSE(idle._redo());
}

TEST(SheetBook, RecordedPositionsThatNoLongerFit)
{
    // Undo: the nearest valid position; the item is never lost. (Items removed since the entry
    // was recorded, by a reload of older data, say.)
    SheetBook book = threeSheets();
    // Built by hand, because a normal deletion records a position that fits at the time. B holds
    // one item, so position 5 is cut to 1, the end of the list.
    SheetUndoEntry entry;
    entry.sheet = QStringLiteral("B");
    entry.index = 5;
    entry.item = item(QStringLiteral("z"), 1);
    book._undoStack.push_back(entry);
    ASSERT_TRUE(book._undo());
    EXPECT_EQ(itemNames(book, QStringLiteral("B")), QStringList({QStringLiteral("x"), QStringLiteral("z")}));
    EXPECT_EQ(book._redoStack.back().index, 1) << "the entry records where the item went";

    // Redo: the recorded item is removed where it now is, or nothing is.
    SheetBook shifted = threeSheets();
    shifted._currentSheet = QStringLiteral("A");
    // Records position 2, and the undo puts c back there. Adding an item on top then makes the
    // list new, a, b, c, so a redo that went by position 2 would remove b. Adding leaves the redo
    // entry in place.
    shifted._deleteItem(2); // c
    shifted._undo();
    shifted._addItem(QStringLiteral("new"), QStringLiteral("1"), at(9)); // c moves to 3
    ASSERT_TRUE(shifted._redo());
    EXPECT_EQ(itemNames(shifted, QStringLiteral("A")),
              QStringList({QStringLiteral("new"), QStringLiteral("a"), QStringLiteral("b")}));
    shifted._undo();
    EXPECT_EQ(itemNames(shifted, QStringLiteral("A")).last(), QStringLiteral("c"));
    shifted._deleteItem(3);
    shifted._undo();
    // The tick changes c, which was recorded with status normal, so redo finds no match. It still
    // returns true, but neither removes an item nor puts an entry on the undo stack.
    shifted._toggleStatus(3, QStringLiteral("tick")); // the recorded item no longer exists as it was
    ASSERT_TRUE(shifted._redo());
    EXPECT_EQ(itemNames(shifted, QStringLiteral("A")).size(), 4) << "nothing removed";
    EXPECT_TRUE(shifted._undoStack.empty()) << "and the entry dropped";
}

TEST(SheetBook, DeleteSheetAndUndo)
{
    SheetBook book = threeSheets();
    book._currentSheet = QStringLiteral("A");
    ASSERT_TRUE(book._deleteSheet(QStringLiteral("A")));
    EXPECT_EQ(book._currentSheet, QStringLiteral("Default")) << "the first sheet is selected";
    // The name is taken here, and after the redo below the list again holds just one A.
    EXPECT_EQ(book.takeDeletions(), QStringList{QStringLiteral("A")});
    ASSERT_TRUE(book._undo());
    // The sheet comes back at the end and not between Default and B, where it was; its three items
    // come with it.
    EXPECT_EQ(book.names(), QStringList({QStringLiteral("Default"), QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_EQ(itemNames(book, QStringLiteral("A")).size(), 3);
    EXPECT_EQ(book._currentSheet, QStringLiteral("Default")) << "not selected";
    ASSERT_TRUE(book._redo());
    EXPECT_FALSE(book.find(QStringLiteral("A")));
    EXPECT_EQ(book.takeDeletions(), QStringList{QStringLiteral("A")});

    // The only other sheet, deleted while selected: "Default" is selected.
    SheetBook two;
    two.replaceSheets({sheet(QStringLiteral("Default")), sheet(QStringLiteral("X"))});
    two._currentSheet = QStringLiteral("X");
    two._deleteSheet(QStringLiteral("X"));
    EXPECT_EQ(two._currentSheet, QStringLiteral("Default"));

    // The last sheet of all: "Default" is selected though missing; an added item creates it.
    SheetBook lone;
    // Goes around replaceSheets, which would add Default and so could not give a book with one
    // other sheet.
    lone._sheets.push_back(sheet(QStringLiteral("Only")));
    lone._currentSheet = QStringLiteral("Only");
    lone._deleteSheet(QStringLiteral("Only"));
    EXPECT_EQ(lone._currentSheet, QStringLiteral("Default"));
    EXPECT_TRUE(lone._sheets.empty());
    lone._addItem(QStringLiteral("t"), QStringLiteral("1"), at(1));
    EXPECT_EQ(lone.names(), QStringList{QStringLiteral("Default")});
}

TEST(SheetBook, UndoOfASheetDeletionNeverReplacesASheetMadeSince)
{
    SheetBook book = threeSheets();
    // The deleted A with its three items waits on the undo stack while a new A is made and gets
    // one item. Undo must neither merge nor overwrite, so the old sheet returns as A (2).
    book._deleteSheet(QStringLiteral("A"));
    book._addSheet(QStringLiteral("A"));
    book._currentSheet = QStringLiteral("A");
    book._addItem(QStringLiteral("fresh"), QStringLiteral("1"), at(1));
    ASSERT_TRUE(book._undo());
    EXPECT_EQ(itemNames(book, QStringLiteral("A")), QStringList{QStringLiteral("fresh")});
    EXPECT_EQ(itemNames(book, QStringLiteral("A (2)")).size(), 3);
    ASSERT_TRUE(book._redo());
    EXPECT_FALSE(book.find(QStringLiteral("A (2)"))) << "redo removes the restored copy";
    EXPECT_EQ(itemNames(book, QStringLiteral("A")), QStringList{QStringLiteral("fresh")});
    // Again, with "A (2)" taken too.
    book._undo();
    // Added while A (2) exists. The redo frees A (2) and the undo takes that name again; with A, A
    // (2) and A (3) present, freeName goes on to 4.
    book._sheets.push_back(sheet(QStringLiteral("A (3)")));
    book._redo();
    book._undo();
    EXPECT_TRUE(book.find(QStringLiteral("A (2)")));
    EXPECT_EQ(book.freeName(QStringLiteral("A")), QStringLiteral("A (4)"));
}

TEST(SheetBook, Rename)
{
    // Typed names are trimmed, so " Work " becomes Work, and the renamed sheet moves to the end. A
    // blank name and the unchanged one are ignored; a name in use has its own result, and both
    // sheets stay as they were.
    struct Case {
        const char *typed;
        SheetBook::Rename result;
        QStringList names;
    } cases[] = {
        {" Work ", SheetBook::Rename::Renamed, {"Default", "B", "Work"}},
        {"   ", SheetBook::Rename::Ignored, {"Default", "A", "B"}},
        {"A", SheetBook::Rename::Ignored, {"Default", "A", "B"}},
        {"B", SheetBook::Rename::NameTaken, {"Default", "A", "B"}},
    };
    for (const auto &c : cases) {
        SheetBook book = threeSheets();
        book._currentSheet = QStringLiteral("A");
        EXPECT_EQ(book._editSheetName(QStringLiteral("A"), QString::fromLatin1(c.typed)), c.result) << c.typed;
        EXPECT_EQ(book.names(), c.names) << c.typed;
        EXPECT_EQ(itemNames(book, QStringLiteral("B")), QStringList{QStringLiteral("x")}) << "B keeps its items";
    }
    SheetBook book = threeSheets();
    book._currentSheet = QStringLiteral("A");
    book._deleteItem(0);
    book._editSheetName(QStringLiteral("A"), QStringLiteral("Work"));
    EXPECT_EQ(book._currentSheet, QStringLiteral("Work"));
    // A rename reports the old name as deleted, although the items live on under the new one.
    EXPECT_EQ(book.takeDeletions(), QStringList{QStringLiteral("A")});
    book._undo();
    EXPECT_EQ(itemNames(book, QStringLiteral("Work")).first(), QStringLiteral("a")) << "undo follows the rename";

    SheetBook def = threeSheets();
    def._editSheetName(QStringLiteral("Default"), QStringLiteral("Home"));
    // Default can be renamed too and isn't put back at once; the selection follows it to the new
    // name.
    EXPECT_FALSE(def.find(QStringLiteral("Default")));
    EXPECT_EQ(def._currentSheet, QStringLiteral("Home"));
    EXPECT_EQ(def._editSheetName(QStringLiteral("Missing"), QStringLiteral("X")), SheetBook::Rename::Ignored);
}

TEST(SheetBook, EveryChangeGivesTheSheetANewRevision)
{
    SheetBook book = threeSheets();
    book._currentSheet = QStringLiteral("A");
    // Both numbers are copied out before the change. Marking an item in A must leave B's revision
    // alone, so a comparison of revisions shows which sheet has changed.
    const quint64 a = book.find(QStringLiteral("A"))->revision;
    const quint64 b = book.find(QStringLiteral("B"))->revision;
    book._toggleStatus(0, QStringLiteral("tick"));
    EXPECT_NE(book.find(QStringLiteral("A"))->revision, a);
    EXPECT_EQ(book.find(QStringLiteral("B"))->revision, b);
}
