#pragma once

#include "core/records.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

// The sheets: named lists of items with tick and cross marks, and undo and redo of deletions.
// Pure memory; the screen's state loads and saves it.

using SheetItems = std::vector<Records::SheetItem>;

struct Sheet {
    QString name;
    SheetItems items;
    // Changes whenever the items change, so a save can tell which sheets it must write without
    // comparing items. Unique across all sheets of the run.
    quint64 revision = 0;
};

struct SheetUndoEntry {
    enum Action { DeleteItem, DeleteSheet };
    Action action = DeleteItem;
    QString sheet;
    int index = 0;           // DeleteItem: the position before removal
    Records::SheetItem item; // DeleteItem
    SheetItems items;        // DeleteSheet
};

class SheetBook {
public:
    static inline const QString DefaultSheet = QStringLiteral("Default");
    static inline const QString Tick = QStringLiteral("tick");
    static inline const QString Cross = QStringLiteral("cross");
    static inline const QString Normal = QStringLiteral("normal");

    // A revision no sheet has had yet.
    static quint64 nextRevision();

    std::vector<Sheet> _sheets; // in tab order
    QString _currentSheet = DefaultSheet;
    std::vector<SheetUndoEntry> _undoStack; // the last element is the top
    std::vector<SheetUndoEntry> _redoStack;

    // The loaded sheets replace the held ones; "Default" is added when missing.
    void replaceSheets(std::vector<Sheet> sheets);
    // Adds an empty "Default" at the end when there is none.
    void ensureDefault();

    const Sheet *find(const QString &name) const;
    Sheet *find(const QString &name);
    int indexOf(const QString &name) const; // -1 when missing
    QStringList names() const;
    // The selected sheet's items; empty when it is missing.
    const SheetItems &currentItems() const;

    // Each returns whether it changed anything (and so whether to save).
    bool select(const QString &name);
    bool _addItem(const QString &name, const QString &priceText, const Records::LocalDateTime &now);
    bool _editItem(int position, const QString &name, const QString &priceText);
    bool _deleteItem(int position);
    bool _toggleStatus(int position, const QString &mark);
    bool _editDate(int position, QDate date);
    bool _addSheet(const QString &name);
    enum class Rename { Renamed, Ignored, NameTaken };
    // newName receives the trimmed name.
    Rename _editSheetName(const QString &oldName, const QString &typed, QString *newName = nullptr);
    bool _deleteSheet(const QString &name);
    bool _undo();
    bool _redo();

    // Sum of the selected sheet's prices, crossed items and prices beyond the limit left out.
    double grandTotal() const;

    // Stored documents that deletions and renames asked to remove, in order; taken by the save.
    QStringList takeDeletions();

    // The item's price as the Edit Item dialog shows it: 12 → "12.0", 7.5 → "7.5".
    static QString priceText(double price);
    // A typed price; 0 when it does not parse or is beyond Amounts::Limit.
    static double parsePrice(const QString &text);
    // Why the item dialog refuses a typed price (one beyond the limit); empty when it takes it.
    static QString priceProblem(const QString &text);
    // Stored prices that count 0 because they are beyond the limit: "1e+19 in Groceries".
    QStringList uncountedPrices() const;
    // "normal" for an absent mark.
    static QString markOf(const Records::SheetItem &item);
    // "<name> (2)", "<name> (3)", ...: the first that no sheet bears.
    QString freeName(const QString &name) const;

private:
    Sheet &sheetFor(const QString &name); // appends an empty sheet when missing
    void touch(Sheet &sheet) { sheet.revision = nextRevision(); }
    void eraseSheet(const QString &name);
    void renameInStacks(const QString &from, const QString &to);
    void renameInUndoStack(const QString &from, const QString &to);

    QStringList m_deletions;
};
