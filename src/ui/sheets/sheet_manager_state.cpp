#include "ui/sheets/sheet_manager_state.h"

#include "core/amounts.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/formatting.h"
#include "reports/sheet_receipt.h"
#include "services/auth_controller.h"
#include "services/sheet_store.h"

#include <QPointer>

namespace {

// A test's own length of the loader; negative: the screens' common one.
int &sheetLoaderWaitMs()
{
    static int ms = -1;
    return ms;
}

} // namespace

void SheetManagerState::setLoaderWaitMs(int ms)
{
    sheetLoaderWaitMs() = ms;
}

int SheetManagerState::loaderWaitMs() const
{
    return sheetLoaderWaitMs() < 0 ? ScreenState::loaderWaitMs() : sheetLoaderWaitMs();
}

SheetManagerState::SheetManagerState(QObject *parent)
    : ScreenState(parent)
    , m_store(std::make_shared<SheetStore>())
    , m_rows(new SheetRowsModel(this))
    , m_tabs(new SheetTabsModel(this))
{
    // Its saves start with each change; a signal that ends the run waits for the one running.
    m_exitParticipant = std::make_unique<OrderlyExit::Participant>(std::function<void()>(),
                                                                   [store = m_store] { return store->isSaving(); });
    QPointer<SheetManagerState> self(this);
    m_store->setOnIdle([self] {
        if (self) {
            emit self->savingChanged();
            emit self->saved();
        }
    });
    // The reason a load gives for refusing changes follows the account's session.
    if (AuthController *accounts = AuthController::instance())
        connect(accounts, &AuthController::sessionStateChanged, this, [this] {
            if (_isLoading) {
                emit isLoadingChanged();
                emit canChangeChanged();
            }
        });
    // A failed save stays on the screen until dismissed; the same failure again is not stacked,
    // and a sheet saved since loses its bar.
    m_store->setOnSaved([self](const SaveResult &result) {
        if (self)
            self->tellSaveResult(result);
    });
}

// Saves in flight own the store and finish without the screen.
SheetManagerState::~SheetManagerState()
{
    m_store->setOnIdle({});
    m_store->setOnSaved({});
}

void SheetManagerState::componentComplete()
{
    if (m_started)
        return;
    m_started = true;
    // Advertising has no desktop form; the screen goes straight to its sheets.
    _loadData();
}

QString SheetManagerState::changeRefusal() const
{
    const AuthController *accounts = AuthController::instance();
    const QString refusal = m_changes.refusal(!accounts || accounts->sessionSettled());
    return refusal.isEmpty() ? m_store->changeRefusal(m_book._currentSheet) : refusal;
}

bool SheetManagerState::saving() const
{
    return m_store->isSaving();
}

QString SheetManagerState::grandTotal() const
{
    return Formatting::decimal(m_book.grandTotal(), u"#,##0.###");
}

QCoro::Task<void> SheetManagerState::_loadData()
{
    QPointer<SheetManagerState> self(this);
    m_changes.loadStarted();
    if (!_isLoading) {
        _isLoading = true;
        emit isLoadingChanged();
        emit canChangeChanged();
    }
    // Until a kept session is restored (or the user chose to work offline) the store in use is
    // not known: the local one now could be the wrong one.
    co_await AuthController::untilSessionSettled();
    if (!self)
        co_return;
    SheetStore::LoadResult result = co_await SheetStore::load(m_store);
    if (!self)
        co_return;
    m_changes.loadEnded(result);
    // A listing that failed as a whole keeps the sheets as they were.
    if (result.read() || !result.sheets.empty())
        m_book.replaceSheets(std::move(result.sheets));
    else
        m_book.ensureDefault();
    _isLoading = false;
    refresh();
    emit isLoadingChanged();
    emit canChangeChanged();
    if (result.failure == RecordStore::LoadOutcome::Failure::Unreachable)
        emit cloudLoadFailed(result.notice());
    else if (const QString notice = result.notice(); !notice.isEmpty())
        emit messageRequested(notice, -1, false); // a warning stays until dismissed
    tellUncountedPrices();
    emit loaded();
}

void SheetManagerState::_saveData()
{
    SheetStore::save(m_store, m_book._sheets, m_book.takeDeletions());
    emit savingChanged();
}

void SheetManagerState::refresh()
{
    m_tabs->apply(m_book.names(), m_book._currentSheet);
    m_rows->apply(m_book.currentItems());
    emit changed();
    // The sheet shown may be one that takes no change.
    emit canChangeChanged();
}

void SheetManagerState::commit()
{
    refresh();
    _saveData();
}

void SheetManagerState::selectSheet(const QString &name)
{
    // Only a tab selects, and a tab is a sheet that exists.
    if (!_isLoading && m_book.find(name) && m_book.select(name))
        refresh();
}

void SheetManagerState::selectNeighbour(int step)
{
    const int count = int(m_book._sheets.size());
    if (_isLoading || count == 0)
        return;
    const int at = m_book.indexOf(m_book._currentSheet);
    const int next = at < 0 ? 0 : ((at + step) % count + count) % count;
    selectSheet(m_book._sheets[size_t(next)].name);
}

bool SheetManagerState::refuseLongName(const QString &name)
{
    const QString tooLong = Records::nameTooLong(name);
    if (!tooLong.isEmpty())
        emit messageRequested(tooLong, 4000, false);
    return !tooLong.isEmpty();
}

void SheetManagerState::tellUncountedPrices()
{
    const QString text = Amounts::uncountedNotice(m_book.uncountedPrices(), QStringLiteral("sheet price"),
                                                  QStringLiteral("sheet prices"));
    if (text.isEmpty() || text == m_toldUncounted)
        return;
    m_toldUncounted = text;
    emit messageRequested(text, -1, false);
}

QString SheetManagerState::priceProblem(const QString &price) const
{
    return SheetBook::priceProblem(price);
}

bool SheetManagerState::addItem(const QString &name, const QString &price)
{
    const Records::LocalDateTime now{Clock::instance().now(), 0};
    if (!canChange() || refuseLongName(name) || !priceProblem(price).isEmpty())
        return false;
    if (!m_book._addItem(name, price, now))
        return false;
    commit();
    return true;
}

bool SheetManagerState::editItem(int position, const QString &name, const QString &price)
{
    if (!canChange() || refuseLongName(name) || !priceProblem(price).isEmpty())
        return false;
    if (!m_book._editItem(position, name, price))
        return false;
    commit();
    return true;
}

void SheetManagerState::deleteItem(int position)
{
    if (canChange() && m_book._deleteItem(position))
        commit();
}

void SheetManagerState::toggleStatus(int position, const QString &mark)
{
    if (mark != SheetBook::Tick && mark != SheetBook::Cross)
        return;
    if (canChange() && m_book._toggleStatus(position, mark))
        commit();
}

void SheetManagerState::editDate(int position, const QString &dateKey)
{
    const auto date = Formatting::parseDate(dateKey);
    if (canChange() && date && m_book._editDate(position, *date))
        commit();
}

QString SheetManagerState::sheetNameProblem(const QString &name)
{
    if (name.trimmed().isEmpty())
        return name.isEmpty() ? QString() : QStringLiteral("A sheet name cannot be only spaces");
    const QString problem = SheetStore::nameProblem(name);
    return problem.isEmpty() ? QString() : QStringLiteral("This name cannot be used: ") + problem;
}

QString SheetManagerState::addSheet(const QString &name)
{
    if (name.isEmpty())
        return {};
    if (!canChange())
        return changeRefusal(); // shown under the field, which keeps the name
    // The name becomes a file name and a cloud document id: one the store refuses could never be
    // saved.
    if (QString problem = sheetNameProblem(name); !problem.isEmpty())
        return problem;
    if (m_book._addSheet(name))
        commit();
    return {};
}

QString SheetManagerState::renameSheet(const QString &typed)
{
    if (!canChange())
        return typed.trimmed().isEmpty() ? QString() : changeRefusal();
    const QString name = typed.trimmed();
    if (name.isEmpty() || name == m_book._currentSheet || !m_book.find(m_book._currentSheet))
        return {};
    if (m_book.find(name))
        return QStringLiteral("A sheet named %1 already exists").arg(name);
    if (QString problem = sheetNameProblem(name); !problem.isEmpty())
        return problem;
    if (m_book._editSheetName(m_book._currentSheet, typed) == SheetBook::Rename::Renamed)
        commit();
    return {};
}

void SheetManagerState::deleteSheet()
{
    if (!canChange() || m_book._currentSheet == SheetBook::DefaultSheet)
        return;
    m_book._deleteSheet(m_book._currentSheet);
    commit();
}

void SheetManagerState::undo()
{
    if (canChange() && m_book._undo())
        commit();
}

void SheetManagerState::redo()
{
    if (canChange() && m_book._redo())
        commit();
}

QString SheetManagerState::itemName(int position) const
{
    const auto &items = m_book.currentItems();
    return position >= 0 && size_t(position) < items.size() ? items[size_t(position)].name : QString();
}

QString SheetManagerState::itemPriceText(int position) const
{
    const auto &items = m_book.currentItems();
    return position >= 0 && size_t(position) < items.size() ? SheetBook::priceText(items[size_t(position)].price)
                                                            : QString();
}

void SheetManagerState::startReceipt()
{
    if (loaderVisible())
        return;
    // A sheet kept aside shows none of its stored items: its receipt would be an empty one.
    if (!m_store->changeRefusal(m_book._currentSheet).isEmpty()) {
        emit warningRequested(QStringLiteral("No receipt of this sheet: its saved items could not be read"));
        return;
    }
    _showLoaderAndRun([this] { return _generateAndSaveReceipt(); });
}

// Not a coroutine itself (coroutine rules, docs/dev/architecture.md).
QCoro::Task<void> SheetManagerState::_generateAndSaveReceipt()
{
    // The sheet as it is now; changes made while the fonts load are not printed.
    return presentReport(Reports::generateSheetReceipt(m_book._currentSheet, m_book.currentItems()));
}
