/*
 * Runs the import and export screen: it reads a chosen CSV file or bank statement, previews its
 * rows as they would be imported, and writes or reads the user's records. importFrom() loads the
 * bytes once, and refreshPreview() interprets them under the choices in m_read, filling m_layout
 * and the list models. importPreviewed() then imports with those same choices, so what was
 * previewed is what is read. When an import finds bad rows beside good ones, the good ones stay on
 * offer for importGoodRows(). Export and import are coroutines that hold m_busy while they wait
 * and end by publishing a summary.
 */
#include "import_export_state.h"

#include "core/console.h"
#include "core/csv.h"
#include "core/error_text.h"
#include "core/file_writing.h"
#include "core/storage_error.h"
#include "services/auth_controller.h"
#include "services/bank_statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace {

// A local address becomes a plain path; one without the file scheme is taken as the path text
// itself.
QString localPath(const QUrl &file)
{
    return file.isLocalFile() ? file.toLocalFile() : file.toString();
}

// The largest CSV file the screen reads: far beyond any book, well short of exhausting memory.
constexpr qint64 MaxCsvBytes = qint64(256) * 1024 * 1024;

// How many of a file's rows the preview shows.
constexpr int PreviewRows = 8;

// A position in this list is the index that chooseSeparator() takes and separatorIndex() returns,
// so its order must match the names in separatorChoices().
const QList<QChar> &separators()
{
    static const QList<QChar> list{u',', u';', u'\t'};
    return list;
}

// encodingChoices() builds its names from this list, so a new entry here appears there at the same
// index.
const QList<Csv::Encoding> &encodings()
{
    static const QList<Csv::Encoding> list{Csv::Encoding::Utf8, Csv::Encoding::Utf16LE, Csv::Encoding::Utf16BE,
                                           Csv::Encoding::Windows1252, Csv::Encoding::Latin1};
    return list;
}

// The order must match the names in dateOrderChoices(), which are written out by hand.
const QList<CsvValues::DateOrder> &dateOrders()
{
    static const QList<CsvValues::DateOrder> list{CsvValues::DateOrder::Auto, CsvValues::DateOrder::DMY,
                                                  CsvValues::DateOrder::MDY, CsvValues::DateOrder::YMD};
    return list;
}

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
    // Turns away invalid indexes, rows past the end and child indexes before the row is used to
    // subscript the vector.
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

// Replaces the whole list as one removal and one insertion, with the rows changed between the
// begin and end calls as views require. With 3 old rows and 2 new ones, rows 0 to 2 go and rows 0
// to 1 come. Nothing is signalled when both lists are empty.
void BadRowsModel::apply(std::vector<CsvExchange::BadRow> rows)
{
    if (m_rows.empty() && rows.empty())
        return;
    if (!m_rows.empty()) {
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

ImportPreviewModel::ImportPreviewModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int ImportPreviewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ImportPreviewModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CsvExchange::PreviewRow &row = m_rows[size_t(index.row())];
    switch (role) {
    case LineRole:
        return row.line;
    case DateRole:
        return row.date;
    case TimeRole:
        return row.time;
    case NameRole:
    case Qt::DisplayRole:
        return row.name;
    case AmountRole:
        return row.amount;
    case OtherRole:
        return row.other;
    case ProblemRole:
        return row.problem;
    default:
        return {};
    }
}

QHash<int, QByteArray> ImportPreviewModel::roleNames() const
{
    return {{LineRole, "line"},         {DateRole, "dateText"},   {TimeRole, "timeText"},  {NameRole, "nameText"},
            {AmountRole, "amountText"}, {OtherRole, "otherText"}, {ProblemRole, "problem"}};
}

// Updates the list in place, so that a changed choice touches just the rows that read differently.
// From 8 rows to 5, rows 5 to 7 are removed and 0 to 4 compared; from 5 to 8, rows 0 to 4 are
// compared and 5 to 7 inserted.
void ImportPreviewModel::apply(std::vector<CsvExchange::PreviewRow> rows)
{
    // Both values are taken before m_rows is resized, since they compare the old size with the new
    // one.
    const size_t kept = std::min(m_rows.size(), rows.size());
    const bool countChanges = m_rows.size() != rows.size();
    if (m_rows.size() > rows.size()) {
        beginRemoveRows({}, int(rows.size()), int(m_rows.size()) - 1);
        m_rows.resize(rows.size());
        endRemoveRows();
    }
    for (size_t i = 0; i < kept; ++i) {
        const CsvExchange::PreviewRow &now = rows[i];
        CsvExchange::PreviewRow &was = m_rows[i];
        if (now.line == was.line && now.date == was.date && now.time == was.time && now.name == was.name
            && now.amount == was.amount && now.other == was.other && now.problem == was.problem)
            continue;
        was = now;
        // No roles are named, so views read the whole row again.
        emit dataChanged(index(int(i)), index(int(i)));
    }
    if (rows.size() > kept) {
        beginInsertRows({}, int(kept), int(rows.size()) - 1);
        // The first `kept` rows are already in place; just the rest are moved over.
        m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin() + qsizetype(kept)),
                      std::make_move_iterator(rows.end()));
        endInsertRows();
    }
    if (countChanges)
        emit countChanged();
}

ColumnMappingModel::ColumnMappingModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int ColumnMappingModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ColumnMappingModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case ColumnRole:
    case Qt::DisplayRole:
        return m_columns[index.row()];
    case FileColumnRole:
        // Shifted by one so that 0 means no file column: a stored -1 gives 0 and a stored 2 gives
        // 3. This is the position in ImportExportState::fileColumns(), whose first entry is
        // "(none)". A row without a stored value also gives 0.
        return size_t(index.row()) < m_fileColumns.size() ? m_fileColumns[size_t(index.row())] + 1 : 0;
    default:
        return {};
    }
}

QHash<int, QByteArray> ColumnMappingModel::roleNames() const
{
    return {{ColumnRole, "column"}, {FileColumnRole, "fileColumn"}};
}

// A different set of columns replaces every row. The same set keeps its rows and signals just the
// ones whose file column moved, so the delegates of the others are left alone.
void ColumnMappingModel::apply(const QStringList &columns, const std::vector<int> &fileColumns)
{
    if (columns != m_columns) {
        if (!m_columns.isEmpty()) {
            beginRemoveRows({}, 0, int(m_columns.size()) - 1);
            m_columns.clear();
            m_fileColumns.clear();
            endRemoveRows();
        }
        if (!columns.isEmpty()) {
            beginInsertRows({}, 0, int(columns.size()) - 1);
            m_columns = columns;
            m_fileColumns = fileColumns;
            endInsertRows();
        }
        return;
    }
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        // A list shorter than the columns counts as -1, no file column, for the rest.
        const int now = size_t(i) < fileColumns.size() ? fileColumns[size_t(i)] : -1;
        const int was = size_t(i) < m_fileColumns.size() ? m_fileColumns[size_t(i)] : -1;
        if (now == was)
            continue;
        // Fills up a short list with -1 before the write below; values already there are kept.
        m_fileColumns.resize(size_t(m_columns.size()), -1);
        m_fileColumns[size_t(i)] = now;
        emit dataChanged(index(int(i)), index(int(i)), {FileColumnRole});
    }
}

ImportExportState::ImportExportState(QObject *parent)
    : QObject(parent)
    , m_badRows(new BadRowsModel(this))
    , m_previewRows(new ImportPreviewModel(this))
    , m_columnMapping(new ColumnMappingModel(this))
{ }

// Switches what is imported and exported, and shows a chosen file again as the new kind.
void ImportExportState::setKind(int kind)
{
    // A number outside 0 to 2 is moved to the nearest end, so 7 becomes kind 2 and the cast yields
    // a value in that range.
    const auto chosen = static_cast<CsvExchange::Kind>(std::clamp(kind, 0, 2));
    if (chosen == m_kind)
        return;
    m_kind = chosen;
    // The good rows on offer were another kind's.
    const bool hadPending = pendingGoodRows() > 0;
    m_pending = false;
    // Another kind has other columns: the file is read again for them.
    m_read.columns.clear();
    emit kindChanged();
    if (hadPending)
        emit summaryChanged();
    if (hasFile())
        refreshPreview();
}

// Falls back to the home folder when the platform names no documents folder or the one it names
// does not exist.
QUrl ImportExportState::suggestedFile() const
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
    return QUrl::fromLocalFile(QDir(folder).filePath(CsvExchange::defaultFileName(m_kind)));
}

// m_pendingGoodRows keeps its last count after an offer ends, so it counts only while m_pending is
// set.
int ImportExportState::pendingGoodRows() const
{
    return m_pending ? m_pendingGoodRows : 0;
}

QString ImportExportState::fileName() const
{
    return QFileInfo(m_file).fileName();
}

// The kind matters as well as the file: a statement file chosen under another kind is read as CSV.
bool ImportExportState::bankStatement() const
{
    return hasFile() && m_kind == CsvExchange::Kind::Cashbook && BankStatement::formatOf(m_file).has_value();
}

// Of the statement formats only QIF takes the reading choices; a CSV file takes them too.
bool ImportExportState::readChoices() const
{
    return hasFile() && (!bankStatement() || BankStatement::formatOf(m_file) == BankStatement::Format::Qif);
}

// The leading "(none)" makes each index one more than the file's own column number, which
// chooseColumn() undoes.
QStringList ImportExportState::fileColumns() const
{
    return QStringList{QStringLiteral("(none)")} + m_layout.header;
}

int ImportExportState::separatorIndex() const
{
    // Shows the separator the file was actually read with, not the user's choice in m_read. One
    // that is not in the list gives -1 from indexOf and so falls back to 0, the comma.
    return std::max(0, int(separators().indexOf(m_layout.separator)));
}

int ImportExportState::encodingIndex() const
{
    return std::max(0, int(encodings().indexOf(m_layout.encoding)));
}

int ImportExportState::dateOrderIndex() const
{
    return std::max(0, int(dateOrders().indexOf(m_layout.dateOrder)));
}

QStringList ImportExportState::separatorChoices()
{
    return {QStringLiteral("Comma"), QStringLiteral("Semicolon"), QStringLiteral("Tab")};
}

QStringList ImportExportState::encodingChoices()
{
    QStringList names;
    for (const Csv::Encoding encoding : encodings())
        names << Csv::encodingName(encoding);
    return names;
}

QStringList ImportExportState::dateOrderChoices()
{
    return {QStringLiteral("Automatic"), QStringLiteral("Day/Month/Year"), QStringLiteral("Month/Day/Year"),
            QStringLiteral("Year/Month/Day")};
}

// Bad rows do not prevent an import; an error about the file as a whole does.
bool ImportExportState::canImport() const
{
    return hasFile() && m_layout.fileError.isEmpty() && !m_busy;
}

QStringList ImportExportState::importFilters() const
{
    if (m_kind == CsvExchange::Kind::Cashbook)
        return {QStringLiteral("CSV files and bank statements (*.csv *.tsv *.txt *.ofx *.qfx *.qif)"),
                QStringLiteral("All files (*)")};
    return {QStringLiteral("CSV files (*.csv *.tsv *.txt)"), QStringLiteral("All files (*)")};
}

// Reads the file again under m_read and republishes all that depends on it: layout, text, rows and
// column mapping. Each method that changes the file or a choice ends here, and previewChanged goes
// out last, when all of these agree.
void ImportExportState::refreshPreview()
{
    CsvExchange::Preview preview = bankStatement() ? BankStatement::preview(m_file, m_read, PreviewRows)
                                                   : CsvExchange::preview(m_kind, m_bytes, m_read, PreviewRows);
    m_layout = std::move(preview.layout);
    m_layout.table = {}; // the rows are not needed beyond the preview
    if (!m_layout.fileError.isEmpty()) {
        m_previewText = QStringLiteral("Cannot import %1: %2").arg(fileName(), m_layout.fileError);
    } else {
        const QString things
            = m_kind == CsvExchange::Kind::Cashbook ? QStringLiteral("transaction") : QStringLiteral("item");
        m_previewText = QStringLiteral("%1: %2 %3")
                            .arg(fileName())
                            .arg(preview.totalRows)
                            .arg(preview.totalRows == 1 ? things : things + QLatin1Char('s'));
        // Of 20 items with 8 shown, the text ends "20 items, the first 8 shown as they will be
        // imported". With no rows it stops after the count.
        if (preview.totalRows > int(preview.rows.size()))
            m_previewText += QStringLiteral(", the first %1 shown as they will be imported").arg(preview.rows.size());
        else if (preview.totalRows > 0)
            m_previewText += QStringLiteral(", shown as they will be imported");
    }
    // Must follow the text above, which still needs the number of rows before they are moved away.
    m_previewRows->apply(std::move(preview.rows));
    // A bank statement has no columns to match, so its mapping list is emptied.
    m_columnMapping->apply(bankStatement() ? QStringList() : CsvExchange::columnsOf(m_kind), m_layout.columns);
    emit previewChanged();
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
    emit summaryChanged();
}

// Needs no chosen file: it exports the records of the current kind to the given place. A call
// during another run is ignored.
void ImportExportState::exportTo(const QUrl &file)
{
    if (m_busy || file.isEmpty())
        return;
    runExport(localPath(file));
}

// Chooses and previews a file but imports nothing; that waits for importPreviewed(). A file that
// cannot be read is reported in the summary, and the file chosen before stays.
void ImportExportState::importFrom(const QUrl &file)
{
    if (m_busy || file.isEmpty())
        return;
    const QString path = localPath(file);
    // Asked before the flag is cleared, because pendingGoodRows() gives 0 afterwards.
    const bool hadPending = pendingGoodRows() > 0;
    m_pending = false;
    if (hadPending)
        emit summaryChanged();
    QFile input(path);
    if (!QFileInfo(path).isFile() || !input.open(QIODevice::ReadOnly)) {
        show(QStringLiteral("Cannot read %1: %2")
                 .arg(QDir::toNativeSeparators(path),
                      QFileInfo(path).isFile() ? input.errorString() : QStringLiteral("not a file")));
        return;
    }
    // Checked before readAll(), which would otherwise bring the whole file into memory.
    if (input.size() > MaxCsvBytes) {
        show(QStringLiteral("Cannot read %1: the file is larger than 256 MB").arg(QDir::toNativeSeparators(path)));
        return;
    }
    m_file = path;
    // Choices made for an earlier file say nothing about this one, so reading starts from the
    // defaults.
    m_read = {};
    // Read once, here (libofx reads a statement from its file again).
    m_bytes = input.readAll();
    refreshPreview();
}

void ImportExportState::chooseSeparator(int index)
{
    if (!hasFile() || index < 0 || index >= separators().size())
        return;
    m_read.separator = separators()[index];
    // Another separator splits the lines differently, so the column numbers pinned before no
    // longer point at the same cells.
    m_read.columns.clear();
    // The good rows on offer were counted under the earlier reading.
    m_pending = false;
    refreshPreview();
}

void ImportExportState::chooseEncoding(int index)
{
    if (!hasFile() || index < 0 || index >= encodings().size())
        return;
    m_read.encoding = encodings()[index];
    m_pending = false;
    refreshPreview();
}

void ImportExportState::chooseDateOrder(int index)
{
    if (!hasFile() || index < 0 || index >= dateOrders().size())
        return;
    m_read.dateOrder = dateOrders()[index];
    m_pending = false;
    refreshPreview();
}

void ImportExportState::chooseDecimalComma(bool comma)
{
    if (!hasFile())
        return;
    m_read.numberStyle = comma ? CsvValues::NumberStyle::Comma : CsvValues::NumberStyle::Point;
    m_pending = false;
    refreshPreview();
}

// `row` is a position in the kind's columns. `fileColumn` is a position in fileColumns(), where 0
// is "(none)", so a header of 4 columns allows 0 to 4, stored as -1 to 3.
void ImportExportState::chooseColumn(int row, int fileColumn)
{
    const QStringList columns = CsvExchange::columnsOf(m_kind);
    if (!hasFile() || row < 0 || row >= columns.size() || fileColumn < 0 || fileColumn > m_layout.header.size())
        return;
    // Every column is pinned from now on, so that matching by name cannot move the others.
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (!m_read.columns.contains(columns[i]))
            m_read.columns.insert(columns[i], size_t(i) < m_layout.columns.size() ? m_layout.columns[size_t(i)] : -1);
    // Replaces the value the loop has just pinned for this row.
    m_read.columns.insert(columns[row], fileColumn - 1);
    m_pending = false;
    refreshPreview();
}

void ImportExportState::importPreviewed()
{
    if (!canImport())
        return;
    CsvExchange::Options options;
    options.read = m_read;
    runImport(options);
}

// Drops the file, its bytes and its choices, but keeps the summary and bad rows of the last
// import. Ignored during a run.
void ImportExportState::closeFile()
{
    if (m_busy || !hasFile())
        return;
    m_file.clear();
    m_bytes.clear();
    m_read = {};
    m_layout = {};
    m_previewText.clear();
    m_previewRows->apply({});
    m_columnMapping->apply({}, {});
    emit previewChanged();
}

// Runs the import once more for the good rows alone, with the choices of the run that counted them
// rather than those now in m_read.
void ImportExportState::importGoodRows()
{
    if (m_busy || pendingGoodRows() == 0)
        return;
    CsvExchange::Options options;
    options.goodRowsOnly = true;
    options.read = m_pendingRead;
    // One offer serves one run: runImport() makes no new offer when goodRowsOnly is set.
    m_pending = false;
    runImport(options);
}

// The path is taken by value because the coroutine outlives the call that started it, and a
// reference to the caller's temporary would dangle after the first wait.
QCoro::Task<void> ImportExportState::runExport(QString path)
{
    // A suspended coroutine does not keep this object alive. The guarded pointer turns null if the
    // screen is destroyed during a wait.
    QPointer<ImportExportState> self(this);
    // Copied before the first wait, since setKind() can change m_kind while this is suspended.
    const CsvExchange::Kind kind = m_kind;
    // Set before the first wait, so that a second export or import started meanwhile is turned
    // away.
    setBusy(true);
    // The records of whichever store is the user's: not known while a kept session is restored.
    co_await AuthController::untilSessionSettled();
    if (!self)
        co_return;
    QString summary;
    try {
        QStringList notices;
        const QByteArray csv = co_await CsvExchange::exportCsv(kind, &notices);
        writeWholeFile(path, m_forSpreadsheets ? CsvExchange::withByteOrderMark(csv) : csv);
        // The rows as a reader counts them: a line break inside a cell is no row.
        const int rows = int(Csv::parse(csv).rows.size()) - 1;
        const QString things
            = kind == CsvExchange::Kind::Cashbook ? QStringLiteral("transaction") : QStringLiteral("item");
        summary = QStringLiteral("Exported %1 %2 to %3")
                      .arg(rows)
                      .arg(rows == 1 ? things : things + QLatin1Char('s'), QDir::toNativeSeparators(path));
        // Notices do not make the export a failure; they are added behind its result.
        for (const QString &notice : std::as_const(notices))
            summary += QStringLiteral(". ") + notice;
    } catch (const StorageError &e) {
        summary = QStringLiteral("Could not export: ") + e.message();
    } catch (const std::exception &e) {
        summary = QStringLiteral("Could not export: ") + errorText(e);
    }
    if (!self)
        co_return;
    Console::line(summary);
    // The export's summary takes the place of the import's, so the offer that went with it ends.
    m_pending = false;
    show(summary);
    // Comes last, so that whoever reacts to busyChanged already finds the new summary.
    setBusy(false);
}

// Imports the chosen file under the given options, then publishes the result and decides whether
// the good rows are offered on their own. The options are a copy, since the caller's are gone once
// this suspends.
QCoro::Task<void> ImportExportState::runImport(CsvExchange::Options options)
{
    QPointer<ImportExportState> self(this);
    // The kind, file, format and bytes are captured together before the first wait, so the run
    // works on what was chosen when it began even if the screen's choices change.
    const CsvExchange::Kind kind = m_kind;
    const QString file = m_file;
    const bool statement = bankStatement();
    QByteArray csv = m_bytes;
    setBusy(true);
    // canImport() depends on m_busy, so its readers are told here and again when the run ends.
    emit previewChanged();
    // Never into the local records of a user whose kept session is still being restored.
    co_await AuthController::untilSessionSettled();
    if (!self)
        co_return;
    CsvExchange::Summary result;
    if (statement)
        result = co_await BankStatement::importStatement(file, options);
    else
        result = co_await CsvExchange::importCsv(kind, std::move(csv), options);
    if (!self)
        co_return;
    Console::line(QStringLiteral("%1 import (%2): %3")
                      .arg(statement ? QStringLiteral("Bank statement") : QStringLiteral("CSV"),
                           CsvExchange::nameOf(kind), result.text()));
    // Stays set once any import has written something; a later run that writes nothing does not
    // clear it.
    if (result.written)
        m_imported = true;
    // Bad rows and good ones: the file stays chosen so that the user can add the good ones only.
    if (!result.badRows.empty() && !options.goodRowsOnly && result.fileError.isEmpty() && result.goodRows() > 0) {
        // With 10 rows of which 2 are bad, goodRows() is 8 and those 8 are offered. No offer is
        // made if all rows are bad or the file itself failed.
        m_pending = true;
        // Saved apart from m_read, so that the offered run reads the file just as this one did.
        m_pendingRead = options.read;
        m_pendingGoodRows = result.goodRows();
    }
    // Follows the offer above, because summaryChanged leads its listeners to read
    // pendingGoodRows().
    show(result.text(), result.badRows);
    setBusy(false);
    emit previewChanged();
}
