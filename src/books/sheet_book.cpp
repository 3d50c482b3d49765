/*
 * Keeps an ordered list of named sheets, the name of the selected one and a history of deletions.
 * The item methods find the selected sheet by name, change it and finish with touch. Only
 * deletions are undoable: each clears the redo stack, and _undo and _redo then pass entries
 * between the two stacks. Entries know their sheet by name and their item by position, so a rename
 * has to update the stacks and a replay has to check the position again. Names that were deleted
 * or renamed away gather until takeDeletions collects them.
 */
#include "books/sheet_book.h"

#include "core/amounts.h"

#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using Records::SheetItem;

namespace {

// Returns -1 when no item equals the given one. The strict comparison keeps the earlier copy on a
// tie: with copies at 1 and 3 and a wanted position of 2, the answer is 1.
int nearestIndexOf(const SheetItems &items, const SheetItem &item, int around)
{
    int best = -1;
    for (int i = 0; i < int(items.size()); ++i)
        if (items[size_t(i)] == item && (best < 0 || std::abs(i - around) < std::abs(best - around)))
            best = i;
    return best;
}

} // namespace

quint64 SheetBook::nextRevision()
{
    // One counter serves all books in the process, so two sheets do not get the same number from
    // it, even across books.
    static quint64 counter = 0;
    return ++counter;
}

void SheetBook::replaceSheets(std::vector<Sheet> sheets)
{
    _sheets = std::move(sheets);
    // The selection, both stacks and the pending deletions are left as they were; if the selected
    // name is not among the new sheets, currentItems is simply empty.
    ensureDefault();
}

void SheetBook::ensureDefault()
{
    if (!find(DefaultSheet))
        _sheets.push_back(Sheet{DefaultSheet, {}, nextRevision()});
}

const Sheet *SheetBook::find(const QString &name) const
{
    const int i = indexOf(name);
    return i < 0 ? nullptr : &_sheets[size_t(i)];
}

Sheet *SheetBook::find(const QString &name)
{
    const int i = indexOf(name);
    // The pointer goes into the vector, so it holds only until a sheet is added, erased or
    // reordered.
    return i < 0 ? nullptr : &_sheets[size_t(i)];
}

int SheetBook::indexOf(const QString &name) const
{
    for (size_t i = 0; i < _sheets.size(); ++i)
        if (_sheets[i].name == name)
            return int(i);
    return -1;
}

QStringList SheetBook::names() const
{
    QStringList out;
    out.reserve(qsizetype(_sheets.size()));
    for (const auto &s : _sheets)
        out << s.name;
    return out;
}

const SheetItems &SheetBook::currentItems() const
{
    // Static because the method returns a reference, which must outlive the call when no sheet has
    // the selected name.
    static const SheetItems none;
    const Sheet *s = find(_currentSheet);
    return s ? s->items : none;
}

Sheet &SheetBook::sheetFor(const QString &name)
{
    if (Sheet *s = find(name))
        return *s;
    // Growing the vector may move all sheets, so pointers and references obtained earlier must not
    // be used after this call.
    _sheets.push_back(Sheet{name, {}, nextRevision()});
    return _sheets.back();
}

void SheetBook::eraseSheet(const QString &name)
{
    const int i = indexOf(name);
    if (i >= 0)
        _sheets.erase(_sheets.begin() + i);
}

// Returns whether the selection changed. The name need not belong to a sheet: _addItem creates a
// missing one through sheetFor.
bool SheetBook::select(const QString &name)
{
    if (name == _currentSheet)
        return false;
    _currentSheet = name;
    return true;
}

double SheetBook::parsePrice(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Text that is no number, or a number that is not countable, is stored as 0 rather than
    // refused; priceProblem is what tells the user about the latter.
    return ok && Amounts::countable(v) ? v : 0.0;
}

QString SheetBook::priceProblem(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // An overflowing text ("1e999") reads as infinity; a text that is no number keeps counting 0.
    if (std::isnan(v) || (!ok && !std::isinf(v)))
        return {};
    return Amounts::tooLarge(v);
}

// Prices typed through _addItem and _editItem have passed parsePrice, so what is listed here came
// in another way, such as through replaceSheets.
QStringList SheetBook::uncountedPrices() const
{
    QStringList out;
    for (const auto &sheet : _sheets)
        for (const auto &item : sheet.items)
            if (!Amounts::countable(item.price))
                out << QStringLiteral("%1 in \u201C%2\u201D").arg(Amounts::storedText(item.price), sheet.name);
    return out;
}

QString SheetBook::priceText(double price)
{
    const double magnitude = std::abs(price);
    // Plain digits are used from 1e-6 up to but not including 1e21, and an exponent outside that.
    // Zero needs its own test because it lies below the lower limit.
    QString text = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21)
        ? QString::number(price, 'f', QLocale::FloatingPointShortest)
        : QString::number(price, 'e', QLocale::FloatingPointShortest);
    // A whole number gets a decimal part, so 1250 becomes "1250.0", while "1e+21" stays as it is.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString SheetBook::markOf(const SheetItem &item)
{
    return item.status.isEmpty() ? Normal : item.status;
}

bool SheetBook::_addItem(const QString &name, const QString &priceText, const Records::LocalDateTime &now)
{
    if (name.isEmpty() || priceText.isEmpty())
        return false;
    Sheet &sheet = sheetFor(_currentSheet);
    SheetItem item;
    item.name = name;
    item.price = parsePrice(priceText);
    item.date = now;
    item.status.clear(); // no mark until the first tick or cross
    // New items go first, which moves the others down by one. Positions held in the undo and redo
    // entries are not adjusted; _undo and _redo cope with the drift.
    sheet.items.insert(sheet.items.begin(), std::move(item));
    touch(sheet);
    return true;
}

bool SheetBook::_editItem(int position, const QString &name, const QString &priceText)
{
    if (name.isEmpty() || priceText.isEmpty())
        return false;
    Sheet *sheet = find(_currentSheet);
    if (!sheet || position < 0 || size_t(position) >= sheet->items.size())
        return false;
    SheetItem &item = sheet->items[size_t(position)];
    item.name = name;
    item.price = parsePrice(priceText);
    touch(*sheet);
    return true;
}

bool SheetBook::_deleteItem(int position)
{
    Sheet *sheet = find(_currentSheet);
    if (!sheet || position < 0 || size_t(position) >= sheet->items.size())
        return false;
    SheetUndoEntry entry;
    entry.action = SheetUndoEntry::DeleteItem;
    entry.sheet = sheet->name;
    entry.index = position;
    // Copied before the erase below, since the entry is the only place the item survives.
    entry.item = sheet->items[size_t(position)];
    _undoStack.push_back(std::move(entry));
    // A new deletion starts a new branch of history, so what was undone before can no longer be
    // redone.
    _redoStack.clear();
    sheet->items.erase(sheet->items.begin() + position);
    touch(*sheet);
    return true;
}

bool SheetBook::_toggleStatus(int position, const QString &mark)
{
    Sheet *sheet = find(_currentSheet);
    if (!sheet || position < 0 || size_t(position) >= sheet->items.size())
        return false;
    SheetItem &item = sheet->items[size_t(position)];
    // Choosing the mark an item already has takes it off; any other mark replaces the present one.
    // An unmarked item counts as Normal through markOf.
    item.status = markOf(item) == mark ? Normal : mark;
    touch(*sheet);
    return true;
}

bool SheetBook::_editDate(int position, QDate date)
{
    Sheet *sheet = find(_currentSheet);
    if (!sheet || !date.isValid() || position < 0 || size_t(position) >= sheet->items.size())
        return false;
    // Only the day is chosen, so the item's former time of day is replaced by local midnight.
    sheet->items[size_t(position)].date = Records::LocalDateTime{QDateTime(date, QTime(0, 0)), 0};
    touch(*sheet);
    return true;
}

// Puts the default sheet first, the named one second and the rest after them in their old order:
// adding C to A, Default, B gives Default, C, A, B. A name already present keeps its items and is
// only moved forward and selected. An empty name is refused.
bool SheetBook::_addSheet(const QString &name)
{
    if (name.isEmpty())
        return false;
    const int def = indexOf(DefaultSheet);
    const int same = indexOf(name);
    std::vector<Sheet> rebuilt;
    rebuilt.reserve(_sheets.size() + 1);
    if (def >= 0)
        rebuilt.push_back(std::move(_sheets[size_t(def)]));
    // When the name is the default sheet's own, it was moved just above and must not be moved
    // twice.
    if (same >= 0 && same != def)
        rebuilt.push_back(std::move(_sheets[size_t(same)]));
    else if (same < 0)
        rebuilt.push_back(Sheet{name, {}, nextRevision()});
    // Sheets already taken are skipped by index, because their names can no longer be relied on
    // once moved from.
    for (int i = 0; i < int(_sheets.size()); ++i)
        if (i != def && i != same)
            rebuilt.push_back(std::move(_sheets[size_t(i)]));
    _sheets = std::move(rebuilt);
    _currentSheet = name;
    return true;
}

SheetBook::Rename SheetBook::_editSheetName(const QString &oldNameIn, const QString &typed, QString *newName)
{
    // A copy: callers pass _currentSheet itself, which this changes before the stacks follow.
    const QString oldName = oldNameIn; // NOLINT(performance-unnecessary-copy-initialization)
    const QString name = typed.trimmed();
    if (newName)
        *newName = name;
    // The unchanged name is ruled out here; otherwise the search below would find the sheet itself
    // and report NameTaken.
    if (name.isEmpty() || name == oldName || !find(oldName))
        return Rename::Ignored;
    // Taking another sheet's name would drop that sheet's items.
    if (find(name))
        return Rename::NameTaken;
    const int at = indexOf(oldName);
    Sheet moved = std::move(_sheets[size_t(at)]);
    _sheets.erase(_sheets.begin() + at);
    moved.name = name;
    touch(moved);
    // A renamed sheet goes to the end of the list, not back to its old place.
    _sheets.push_back(std::move(moved));
    m_deletions << oldName;
    if (_currentSheet == oldName)
        _currentSheet = name;
    // Deletions recorded under the old name still belong to this sheet.
    renameInStacks(oldName, name);
    return Rename::Renamed;
}

void SheetBook::renameInStacks(const QString &from, const QString &to)
{
    renameInUndoStack(from, to);
    for (auto &entry : _redoStack)
        if (entry.action == SheetUndoEntry::DeleteItem && entry.sheet == from)
            entry.sheet = to;
}

// Walks from the newest entry down. With an item deletion in X, then a deletion of sheet X, then
// an item deletion in a new X, renaming X to Y changes only the last entry.
void SheetBook::renameInUndoStack(const QString &from, const QString &to)
{
    // Below a deletion of a sheet of that name, the entries belong to that earlier sheet.
    for (size_t i = _undoStack.size(); i-- > 0;) {
        SheetUndoEntry &entry = _undoStack[i];
        if (entry.sheet != from)
            continue;
        if (entry.action == SheetUndoEntry::DeleteSheet)
            break;
        entry.sheet = to;
    }
}

// An unknown name adds no undo entry, yet still clears the redo stack, is recorded as deleted and
// resets the selection.
bool SheetBook::_deleteSheet(const QString &name)
{
    if (const Sheet *sheet = find(name)) {
        SheetUndoEntry entry;
        entry.action = SheetUndoEntry::DeleteSheet;
        entry.sheet = name;
        entry.items = sheet->items;
        _undoStack.push_back(std::move(entry));
    }
    _redoStack.clear();
    eraseSheet(name);
    m_deletions << name;
    // The selection goes to the first remaining sheet even if another one was deleted. It changes
    // last, since a caller may pass _currentSheet itself as the name.
    _currentSheet = _sheets.empty() ? DefaultSheet : _sheets.front().name;
    return true;
}

QString SheetBook::freeName(const QString &name) const
{
    if (!find(name))
        return name;
    // With "Food" and "Food (2)" taken the result is "Food (3)". The loop ends because the number
    // of sheets is finite.
    for (int n = 2;; ++n) {
        QString candidate = QStringLiteral("%1 (%2)").arg(name).arg(n);
        if (!find(candidate))
            return candidate;
    }
}

bool SheetBook::_undo()
{
    if (_undoStack.empty())
        return false;
    SheetUndoEntry entry = std::move(_undoStack.back());
    _undoStack.pop_back();
    if (entry.action == SheetUndoEntry::DeleteItem) {
        if (Sheet *sheet = find(entry.sheet)) {
            // Items added or removed since may have moved the position out of the list.
            entry.index = std::clamp(entry.index, 0, int(sheet->items.size()));
            sheet->items.insert(sheet->items.begin() + entry.index, entry.item);
            touch(*sheet);
        }
    } else {
        // A sheet of that name made since keeps its items; the restored one takes a free name,
        // which the entry then follows so that redo removes the restored sheet.
        const QString restored = freeName(entry.sheet);
        // Item deletions made in it before it went return to it, not to a namesake made since.
        if (restored != entry.sheet)
            renameInUndoStack(entry.sheet, restored);
        entry.sheet = restored;
        // The sheet returns at the end of the list and is not selected.
        _sheets.push_back(Sheet{entry.sheet, entry.items, nextRevision()});
    }
    // The entry goes over with the position or name really used, so that redo looks in the right
    // place. It goes over even when its sheet was not found.
    _redoStack.push_back(std::move(entry));
    return true;
}

bool SheetBook::_redo()
{
    if (_redoStack.empty())
        return false;
    SheetUndoEntry entry = std::move(_redoStack.back());
    _redoStack.pop_back();
    if (entry.action == SheetUndoEntry::DeleteItem) {
        Sheet *sheet = find(entry.sheet);
        if (sheet) {
            // The recorded item, at its position or, when items moved meanwhile, the nearest copy
            // of it; removing whatever else sits at the position would lose that item.
            const int found = nearestIndexOf(sheet->items, entry.item, entry.index);
            if (found < 0)
                return true; // the entry no longer describes a deletion: dropped, nothing removed
            // The next undo puts the item back where it was taken from: recorded at 2 but found at
            // 3, it returns to 3.
            entry.index = found;
            sheet->items.erase(sheet->items.begin() + found);
            touch(*sheet);
        }
    } else {
        eraseSheet(entry.sheet);
        m_deletions << entry.sheet;
    }
    _undoStack.push_back(std::move(entry));
    return true;
}

double SheetBook::grandTotal() const
{
    double total = 0;
    for (const auto &item : currentItems())
        if (markOf(item) != Cross)
            total += Amounts::counted(item.price);
    return total;
}

QStringList SheetBook::takeDeletions()
{
    // Empties the list as it hands it over, so the caller must act on the result. A listed name
    // may belong to a present sheet again, for example after a deletion and its undo.
    return std::exchange(m_deletions, {});
}
