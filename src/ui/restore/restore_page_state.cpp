/*
 * Lists the backups for a view and runs the listing, the backup by hand and the restore as
 * coroutines. A backup by hand or a restore ends in a new listing, whether it worked or not, and
 * the model turns that listing into single row changes. The page can be destroyed while a service
 * call is awaited, so each coroutine holds a QPointer to it and tests that before touching a
 * member again. Listing and restoring each have a flag, and busyChanged announces both.
 */
#include "ui/restore/restore_page_state.h"

#include "core/console.h"
#include "core/formatting.h"

#include <QDir>
#include <QLocale>

#include <QPointer>
#include <algorithm>

namespace {

// The locale is fixed, so the grouping does not follow the system: 3650 gives "3,650 dates", 1
// gives "1 date" and 0 takes the plural.
QString counted(int n, const char *one, const char *many)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(n) + QLatin1Char(' ')
        + QLatin1String(n == 1 ? one : many);
}

} // namespace

// ---- BackupListModel ----

BackupListModel::BackupListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

BackupListModel::Row BackupListModel::rowOf(const BackupInfo &info)
{
    Row row;
    row.path = info.path;
    row.fileName = info.fileName();
    row.date = Formatting::dateTime(info.created, Formatting::DateTimeLong);
    row.problem = info.problem;
    // A backup with a problem shows the reason in place of its counts, so a view can print the
    // counts text without testing the problem first.
    if (info.problem.isEmpty())
        row.counts = counted(info.dates, "date", "dates") + QStringLiteral(" · ")
            + counted(info.sheets, "sheet", "sheets") + QStringLiteral(" · ")
            + counted(info.cashbook, "cash book", "cash books");
    else
        row.counts = QStringLiteral("Cannot be restored: ") + info.problem;
    return row;
}

int BackupListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BackupListModel::data(const QModelIndex &index, int role) const
{
    // Refuses an invalid index, one of another model or one past the end, so the row lookup below
    // stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(size_t(index.row()));
    switch (role) {
    case Qt::DisplayRole:
    case DateRole:
        return row.date;
    case FileNameRole:
        return row.fileName;
    case CountsRole:
        return row.counts;
    case ProblemRole:
        return row.problem;
    case PathRole:
        return row.path;
    default:
        return {};
    }
}

QHash<int, QByteArray> BackupListModel::roleNames() const
{
    return {{FileNameRole, "fileName"},
            {DateRole, "date"},
            {CountsRole, "counts"},
            {ProblemRole, "problem"},
            {PathRole, "path"}};
}

// Null for a row outside the list, negative ones included. The pointer is into the vector, so it
// holds only until the next apply().
const BackupListModel::Row *BackupListModel::row(int index) const
{
    return index >= 0 && size_t(index) < m_rows.size() ? &m_rows.at(size_t(index)) : nullptr;
}

// The path identifies a backup: the same path is the same row, even when its other texts changed.
void BackupListModel::apply(const QList<BackupInfo> &backups)
{
    const int before = count();
    std::vector<Row> wanted;
    wanted.reserve(size_t(backups.size()));
    for (const BackupInfo &info : backups)
        wanted.push_back(rowOf(info));
    auto listed = [&wanted](const QString &path) {
        return std::any_of(wanted.begin(), wanted.end(), [&path](const Row &r) { return r.path == path; });
    };
    // Gone first (from the bottom); the rows that stay keep their order, which the new list shares.
    for (int i = count() - 1; i >= 0; --i) {
        if (listed(m_rows.at(size_t(i)).path))
            continue;
        beginRemoveRows({}, i, i);
        m_rows.erase(m_rows.begin() + i);
        endRemoveRows();
    }
    // After the removals the old rows are a subsequence of the new list, so a path that differs at
    // i is a new backup and is inserted there. With C, B, A becoming D, C, A: B was removed above,
    // D goes in at 0, then C and A match.
    for (int i = 0; size_t(i) < wanted.size(); ++i) {
        const Row &row = wanted.at(size_t(i));
        if (size_t(i) < m_rows.size() && m_rows.at(size_t(i)).path == row.path) {
            if (!(m_rows.at(size_t(i)) == row)) {
                m_rows[size_t(i)] = row;
                emit dataChanged(index(i), index(i));
            }
            continue;
        }
        beginInsertRows({}, i, i);
        m_rows.insert(m_rows.begin() + i, row);
        endInsertRows();
    }
    if (count() != before)
        emit countChanged();
}

// ---- RestorePageState ----

RestorePageState::RestorePageState(QObject *parent)
    : QObject(parent)
    , m_backups(new BackupListModel(this))
{
    // busy() and busyText() also read the service's activity, so its signal is passed on as this
    // object's own.
    connect(BackupService::activity(), &BackupActivity::busyChanged, this, &RestorePageState::busyChanged);
}

void RestorePageState::componentComplete()
{
    refresh();
}

// A restore is tested first, so its text stays even if the service reports activity meanwhile.
QString RestorePageState::busyText() const
{
    if (m_restoring)
        return QStringLiteral("Restoring");
    if (BackupService::activity()->busy())
        return QStringLiteral("Backing Up");
    return QStringLiteral("Reading Backups");
}

// A QCoro task starts at once and runs on when its returned object is dropped, so QML gets control
// back at the first real wait.
void RestorePageState::refresh()
{
    _refresh();
}

void RestorePageState::backUpNow()
{
    _backUpNow();
}

void RestorePageState::restore(int row)
{
    if (const auto *found = m_backups->row(row))
        _restore(found->path, found->date);
}

QCoro::Task<void> RestorePageState::_refresh()
{
    QPointer<RestorePageState> self(this);
    m_listing = true;
    emit busyChanged();
    const QString folder = co_await BackupService::folder();
    if (!self)
        co_return;
    // The folder is announced before its backups are read, so the screen can show it while the
    // list is still loading.
    if (folder != m_folder) {
        m_folder = folder;
        emit folderChanged();
    }
    const QList<BackupInfo> list = co_await BackupService::list(folder);
    if (!self)
        co_return;
    m_backups->apply(list);
    m_listing = false;
    emit busyChanged();
}

QCoro::Task<void> RestorePageState::_backUpNow()
{
    QPointer<RestorePageState> self(this);
    const BackupResult result = co_await BackupService::backupNow(QStringLiteral("by hand"));
    if (!self)
        co_return;
    if (result.ok())
        emit messageRequested(QStringLiteral("Backed up to ") + result.backup.fileName(), 3000, true);
    else
        emit messageRequested(result.error, -1, false);
    co_await _refresh();
}

// The texts are taken by value: the coroutine keeps its own copies across the waits, while the row
// they came from may be gone after a new listing.
QCoro::Task<void> RestorePageState::_restore(QString path, QString date)
{
    QPointer<RestorePageState> self(this);
    // The flag is set before the first wait, so a second call during a restore ends here.
    if (m_restoring)
        co_return;
    m_restoring = true;
    emit busyChanged();
    const QString error = co_await BackupService::restore(path);
    if (!self)
        co_return;
    // Cleared before the signals below, so their handlers no longer find a restore running.
    m_restoring = false;
    emit busyChanged();
    if (error.isEmpty()) {
        emit messageRequested(QStringLiteral("Restored the backup of ") + date, 3000, true);
        emit restored();
    } else {
        emit messageRequested(error, -1, false);
    }
    co_await _refresh();
}
