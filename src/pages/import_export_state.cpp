/*
 * Exports one kind of records to a CSV file and imports them back, reporting the outcome as a
 * summary line and a list of bad rows. exportTo and importFrom turn the chosen URL into a path and
 * start a coroutine, which waits for the session to settle, calls CsvExchange and ends in show.
 * The busy flag, raised before the first wait, keeps a second run from starting. An import with
 * both bad and good rows keeps its bytes in m_pendingCsv, and importGoodRows passes them through
 * runImport again with goodRowsOnly set.
 */
#include "import_export_state.h"

#include "controllers/auth_controller.h"
#include "core/console.h"
#include "core/csv.h"
#include "core/error_text.h"
#include "core/file_writing.h"
#include "core/storage_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace {

QString localPath(const QUrl &file)
{
    // A plain path arrives as a URL without the file scheme, and its text is then used as the
    // path.
    return file.isLocalFile() ? file.toLocalFile() : file.toString();
}

// The largest CSV file the screen reads: far beyond any book, well short of exhausting memory.
constexpr qint64 MaxCsvBytes = qint64(256) * 1024 * 1024;

} // namespace

BadRowsModel::BadRowsModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int BadRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BadRowsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CsvExchange::BadRow &row = m_rows[size_t(index.row())];
    switch (role) {
    case LineRole:
        return row.line;
    case ReasonRole:
        return row.reason;
    case TextRole:
    case Qt::DisplayRole:
        return row.text();
    default:
        return {};
    }
}

QHash<int, QByteArray> BadRowsModel::roleNames() const
{
    return {{LineRole, "line"}, {ReasonRole, "reason"}, {TextRole, "rowText"}};
}

void BadRowsModel::apply(std::vector<CsvExchange::BadRow> rows)
{
    // Nothing to nothing changes no row, so views get no signal.
    if (m_rows.empty() && rows.empty())
        return;
    if (!m_rows.empty()) {
        // The last index is inclusive: three rows are removed as 0 to 2. An empty list would give
        // -1, hence the check around each half.
        beginRemoveRows({}, 0, int(m_rows.size()) - 1);
        m_rows.clear();
        endRemoveRows();
    }
    if (!rows.empty()) {
        beginInsertRows({}, 0, int(rows.size()) - 1);
        m_rows = std::move(rows);
        endInsertRows();
    }
    emit countChanged();
}

ImportExportState::ImportExportState(QObject *parent)
    : QObject(parent)
    , m_badRows(new BadRowsModel(this))
{ }

void ImportExportState::setKind(int kind)
{
    // Out-of-range values are pulled to the nearest kind: -1 becomes 0 and 7 becomes 2.
    const auto chosen = static_cast<CsvExchange::Kind>(std::clamp(kind, 0, 2));
    if (chosen == m_kind)
        return;
    m_kind = chosen;
    // The good rows on offer were another kind's.
    const bool hadPending = pendingGoodRows() > 0;
    // pendingGoodRows reads as 0 once these bytes are gone, so the old count had to be taken
    // first.
    m_pendingCsv.clear();
    emit kindChanged();
    if (hadPending)
        emit summaryChanged();
}

QUrl ImportExportState::suggestedFile() const
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
    return QUrl::fromLocalFile(QDir(folder).filePath(CsvExchange::defaultFileName(m_kind)));
}

int ImportExportState::pendingGoodRows() const
{
    // The stored count means something only while the bytes are kept; clearing m_pendingCsv is
    // enough to withdraw the offer.
    return m_pendingCsv.isEmpty() ? 0 : m_pendingGoodRows;
}

void ImportExportState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void ImportExportState::show(const QString &summary, std::vector<CsvExchange::BadRow> badRows)
{
    m_summary = summary;
    m_badRows->apply(std::move(badRows));
    // This signal also notifies for pendingGoodRows and imported, so callers update those before
    // calling show.
    emit summaryChanged();
}

void ImportExportState::exportTo(const QUrl &file)
{
    if (m_busy || file.isEmpty())
        return;
    runExport(localPath(file));
}

void ImportExportState::importFrom(const QUrl &file)
{
    if (m_busy || file.isEmpty())
        return;
    const QString path = localPath(file);
    // Picking a new file drops the earlier offer, even when the new file turns out to be
    // unreadable.
    m_pendingCsv.clear();
    QFile input(path);
    if (!QFileInfo(path).isFile() || !input.open(QIODevice::ReadOnly)) {
        show(QStringLiteral("Cannot read %1: %2")
                 .arg(QDir::toNativeSeparators(path),
                      QFileInfo(path).isFile() ? input.errorString() : QStringLiteral("not a file")));
        return;
    }
    // The size is checked before readAll, which would bring the whole file into memory.
    if (input.size() > MaxCsvBytes) {
        show(QStringLiteral("Cannot read %1: the file is larger than 256 MB").arg(QDir::toNativeSeparators(path)));
        return;
    }
    runImport(input.readAll(), {});
}

void ImportExportState::importGoodRows()
{
    if (m_busy || pendingGoodRows() == 0)
        return;
    CsvExchange::Options options;
    options.goodRowsOnly = true;
    // The exchange empties the member as it hands the bytes over, so the same good rows cannot be
    // added twice from one offer.
    runImport(std::exchange(m_pendingCsv, {}), options);
}

QCoro::Task<void> ImportExportState::runExport(QString path)
{
    QPointer<ImportExportState> self(this);
    // Copied before the first wait, because setKind can change m_kind while this run is suspended.
    const CsvExchange::Kind kind = m_kind;
    setBusy(true);
    // The records of whichever store is the user's: not known while a kept session is restored.
    co_await AuthController::untilSessionSettled();
    if (!self)
        co_return;
    QString summary;
    try {
        const QByteArray csv = co_await CsvExchange::exportCsv(kind);
        // One parsed row is taken off for the header: 4 parsed rows are reported as 3.
        writeWholeFile(path, csv);
        // The rows as a reader counts them: a line break inside a cell is no row.
        const int rows = int(Csv::parse(csv).rows.size()) - 1;
        const QString things
            = kind == CsvExchange::Kind::Cashbook ? QStringLiteral("transaction") : QStringLiteral("item");
        summary = QStringLiteral("Exported %1 %2 to %3")
                      .arg(rows)
                      .arg(rows == 1 ? things : things + QLatin1Char('s'), QDir::toNativeSeparators(path));
    } catch (const StorageError &e) {
        summary = QStringLiteral("Could not export: ") + e.message();
    } catch (const std::exception &e) {
        summary = QStringLiteral("Could not export: ") + errorText(e);
    }
    // By now the file is written or has failed; a closed screen merely misses the summary.
    if (!self)
        co_return;
    Console::line(summary);
    m_pendingCsv.clear();
    show(summary);
    setBusy(false);
}

QCoro::Task<void> ImportExportState::runImport(QByteArray csv, CsvExchange::Options options)
{
    QPointer<ImportExportState> self(this);
    const CsvExchange::Kind kind = m_kind;
    setBusy(true);
    // Never into the local records of a user whose kept session is still being restored.
    co_await AuthController::untilSessionSettled();
    if (!self)
        co_return;
    // importCsv takes csv by move, so this copy is what can be offered again; QByteArray shares
    // its data, which keeps the copy cheap.
    const QByteArray kept = csv;
    const CsvExchange::Summary result = co_await CsvExchange::importCsv(kind, std::move(csv), options);
    if (!self)
        co_return;
    Console::line(QStringLiteral("CSV import (%1): %2").arg(CsvExchange::nameOf(kind), result.text()));
    if (result.written)
        m_imported = true;
    // Bad rows and good ones: the file is kept so that the user can add the good ones only.
    if (!result.badRows.empty() && !options.goodRowsOnly && result.fileError.isEmpty() && result.goodRows() > 0) {
        // With 10 good rows and 2 bad ones, the offer is for 10. A goodRowsOnly run does not get
        // here, so it makes no new offer.
        m_pendingCsv = kept;
        m_pendingGoodRows = result.goodRows();
    }
    show(result.text(), result.badRows);
    setBusy(false);
}
