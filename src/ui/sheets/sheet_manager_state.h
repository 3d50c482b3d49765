#pragma once

#include "books/sheet_book.h"
#include "reports/report_layout.h"
#include "services/orderly_exit.h"
#include "services/record_store.h"
#include "ui/common/screen_state.h"
#include "ui/sheets/sheet_list_models.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>

#include <memory>

class SheetStore;

// The sheet screen's state: the sheets with undo and redo, their loading and saving, and what the
// screen shows, as values QML binds to. Every change is made in memory, shown, then saved; the
// screen never waits for a save.
class SheetManagerState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString currentSheet READ currentSheet NOTIFY changed)
    Q_PROPERTY(bool canDeleteSheet READ canDeleteSheet NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(QString grandTotal READ grandTotal NOTIFY changed)
    Q_PROPERTY(int undoCount READ undoCount NOTIFY changed)
    Q_PROPERTY(int redoCount READ redoCount NOTIFY changed)
    Q_PROPERTY(SheetRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(SheetTabsModel *tabs READ tabs CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    // Whether the sheets may be changed now; when not, `changeRefusal` says why. Changes are
    // refused while a load runs and after a load that left saves blocked: a change made then
    // could never be saved, and the next load would replace it. A sheet whose stored items could
    // not be read takes no change while it is shown.
    Q_PROPERTY(bool canChange READ canChange NOTIFY canChangeChanged)
    Q_PROPERTY(QString changeRefusal READ changeRefusal NOTIFY canChangeChanged)
    // Changes are refused because the last load failed: Retry can help.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY canChangeChanged)

public:
    explicit SheetManagerState(QObject *parent = nullptr);
    ~SheetManagerState() override;

    void componentComplete() override;

    QString currentSheet() const { return m_book._currentSheet; }
    bool canDeleteSheet() const { return m_book._currentSheet != SheetBook::DefaultSheet; }
    bool isEmpty() const { return m_book.currentItems().empty(); }
    QString grandTotal() const;
    int undoCount() const { return int(m_book._undoStack.size()); }
    int redoCount() const { return int(m_book._redoStack.size()); }
    SheetRowsModel *rows() const { return m_rows; }
    SheetTabsModel *tabs() const { return m_tabs; }
    bool saving() const;
    bool canChange() const { return changeRefusal().isEmpty(); }
    QString changeRefusal() const;
    bool loadFailed() const { return m_changes.loadFailed(); }

    const SheetBook &book() const { return m_book; }

    QCoro::Task<void> _loadData();
    // Starts a save of the sheets as they are now; not awaited by the operations.
    void _saveData();

    // The model's operations. Those that change the sheets do nothing while canChange is false;
    // choosing a sheet does nothing while the sheets load.
    Q_INVOKABLE void selectSheet(const QString &name);
    // The next (+1) or previous (-1) tab, round the ends.
    Q_INVOKABLE void selectNeighbour(int step);
    // Why the item dialog cannot take that price; empty when it can.
    Q_INVOKABLE QString priceProblem(const QString &price) const;
    Q_INVOKABLE bool addItem(const QString &name, const QString &price);
    Q_INVOKABLE bool editItem(int position, const QString &name, const QString &price);
    Q_INVOKABLE void deleteItem(int position);
    Q_INVOKABLE void toggleStatus(int position, const QString &mark);
    // dateKey "yyyy-MM-dd": the item's date becomes that day at local midnight.
    Q_INVOKABLE void editDate(int position, const QString &dateKey);
    // Each returns why the name was refused (shown under the field; nothing changed), or "" when it
    // was taken or silently ignored.
    Q_INVOKABLE QString addSheet(const QString &name);
    Q_INVOKABLE QString renameSheet(const QString &typed);
    Q_INVOKABLE void deleteSheet();
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();

    // What the Edit Item dialog is filled with: the item's name and its price as "12.0".
    Q_INVOKABLE QString itemName(int position) const;
    Q_INVOKABLE QString itemPriceText(int position) const;
    // Why a sheet name cannot be used; empty when it can.
    Q_INVOKABLE static QString sheetNameProblem(const QString &name);

    // The receipt of the selected sheet: the busy loader for two seconds, then the preview.
    Q_INVOKABLE void startReceipt();
    // Reads the sheets again (the "Retry" of a cloud that could not be read).
    Q_INVOKABLE void reload() { _loadData(); }
    QCoro::Task<void> _generateAndSaveReceipt();
    // How long the loader shows before a receipt, for one test; negative: the common length.
    static void setLoaderWaitMs(int ms);

signals:
    void canChangeChanged();
    void savingChanged();
    // Every save asked for so far has ended (tests and the screenshot tool wait for it).
    void saved();
    void loaded();

protected:
    int loaderWaitMs() const override;

private:
    // A name over the limit is told and refused, never cut.
    bool refuseLongName(const QString &name);
    // Names stored prices that count 0 in one bar, once for what was loaded.
    void tellUncountedPrices();
    // The sheets changed: the tabs, the rows and the totals follow.
    void refresh();
    // refresh, then save.
    void commit();

    SheetBook m_book;
    std::shared_ptr<SheetStore> m_store;
    std::unique_ptr<OrderlyExit::Participant> m_exitParticipant;
    QString m_toldUncounted;
    RecordStore::ChangeGate m_changes{RecordStore::Book::Sheets};
    bool m_started = false;
    SheetRowsModel *m_rows;
    SheetTabsModel *m_tabs;
};
