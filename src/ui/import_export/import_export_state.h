#pragma once

#include "services/csv_exchange.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <vector>

// The bad rows of the last import, "line 4: price "abc" is not a whole number", in file order.
class BadRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the import / export screen's state")

    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { LineRole = Qt::UserRole + 1, ReasonRole, TextRole };

    explicit BadRowsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }

    // The rows of a new import: the old ones are removed and the new ones inserted.
    void apply(std::vector<CsvExchange::BadRow> rows);

signals:
    void countChanged();

private:
    std::vector<CsvExchange::BadRow> m_rows;
};

// The first rows of the chosen file as they would be imported: date, time, name, amount and the
// kind's other column (the sheet, or the type), or why a row would be refused.
class ImportPreviewModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the import / export screen's state")

    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { LineRole = Qt::UserRole + 1, DateRole, TimeRole, NameRole, AmountRole, OtherRole, ProblemRole };

    explicit ImportPreviewModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }

    // Rows that changed are changed in place, extra rows removed, new ones inserted.
    void apply(std::vector<CsvExchange::PreviewRow> rows);

signals:
    void countChanged();

private:
    std::vector<CsvExchange::PreviewRow> m_rows;
};

// Which file column each of the kind's columns is read from; the user may change it.
class ColumnMappingModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the import / export screen's state")

public:
    // column: our name ("price"); fileColumn: the index in the state's fileColumns (0 "(none)",
    // then the file's columns from 1).
    enum Role { ColumnRole = Qt::UserRole + 1, FileColumnRole };

    explicit ColumnMappingModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void apply(const QStringList &columns, const std::vector<int> &fileColumns);

private:
    QStringList m_columns;
    std::vector<int> m_fileColumns;
};

// The import / export screen: one kind of records at a time, written to or read from a CSV file
// the user picks. An import with bad rows writes nothing; the user may then add the good rows only.
class ImportExportState : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // 0 the daily book, 1 the sheets, 2 the cash book.
    Q_PROPERTY(int kind READ kind WRITE setKind NOTIFY kindChanged)
    // Where the export dialog starts: "daily.csv" and so on in the documents folder.
    Q_PROPERTY(QUrl suggestedFile READ suggestedFile NOTIFY kindChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // The export is for a spreadsheet: UTF-8 with a byte order mark (LibreOffice and Excel read
    // it right); off, the plain UTF-8 that scripts and hledger read.
    Q_PROPERTY(bool forSpreadsheets READ forSpreadsheets WRITE setForSpreadsheets NOTIFY forSpreadsheetsChanged)
    // What the last export or import did, in one line; empty before the first.
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(BadRowsModel *badRows READ badRows CONSTANT)
    // The last import had bad rows and good ones: the user may add the good ones only.
    Q_PROPERTY(int pendingGoodRows READ pendingGoodRows NOTIFY summaryChanged)
    // Some import wrote records: the main screen reads its book again when this screen closes.
    Q_PROPERTY(bool imported READ imported NOTIFY summaryChanged)

    // The file chosen for import, previewed before it is imported.
    Q_PROPERTY(bool hasFile READ hasFile NOTIFY previewChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY previewChanged)
    // A bank statement (OFX, QFX, QIF): no separator and no columns to choose.
    Q_PROPERTY(bool bankStatement READ bankStatement NOTIFY previewChanged)
    // The encoding, date order and decimal mark can be chosen (a CSV or QIF file; libofx reads an
    // OFX file by itself).
    Q_PROPERTY(bool readChoices READ readChoices NOTIFY previewChanged)
    Q_PROPERTY(ImportPreviewModel *previewRows READ previewRows CONSTANT)
    Q_PROPERTY(ColumnMappingModel *columnMapping READ columnMapping CONSTANT)
    // "(none)" and the file's column names: the choices of each column's mapping.
    Q_PROPERTY(QStringList fileColumns READ fileColumns NOTIFY previewChanged)
    // Indexes into separatorChoices, encodingChoices and dateOrderChoices: what the file is read with.
    Q_PROPERTY(int separatorIndex READ separatorIndex NOTIFY previewChanged)
    Q_PROPERTY(int encodingIndex READ encodingIndex NOTIFY previewChanged)
    Q_PROPERTY(int dateOrderIndex READ dateOrderIndex NOTIFY previewChanged)
    Q_PROPERTY(bool decimalComma READ decimalComma NOTIFY previewChanged)
    Q_PROPERTY(QStringList separatorChoices READ separatorChoices CONSTANT)
    Q_PROPERTY(QStringList encodingChoices READ encodingChoices CONSTANT)
    Q_PROPERTY(QStringList dateOrderChoices READ dateOrderChoices CONSTANT)
    // "12 rows; the first 8 as they will be imported", or why the file cannot be imported.
    Q_PROPERTY(QString previewText READ previewText NOTIFY previewChanged)
    // The file can be imported as it is read now.
    Q_PROPERTY(bool canImport READ canImport NOTIFY previewChanged)
    // The dates leave the day/month order open: the user must choose it.
    Q_PROPERTY(bool dateOrderAsked READ dateOrderAsked NOTIFY previewChanged)
    // What the import dialog offers: CSV files, and for the cash book bank statements.
    Q_PROPERTY(QStringList importFilters READ importFilters NOTIFY kindChanged)

public:
    explicit ImportExportState(QObject *parent = nullptr);

    bool forSpreadsheets() const { return m_forSpreadsheets; }
    void setForSpreadsheets(bool on)
    {
        if (on == m_forSpreadsheets)
            return;
        m_forSpreadsheets = on;
        emit forSpreadsheetsChanged();
    }

    int kind() const { return int(m_kind); }
    void setKind(int kind);
    QUrl suggestedFile() const;
    bool busy() const { return m_busy; }
    QString summary() const { return m_summary; }
    BadRowsModel *badRows() const { return m_badRows; }
    int pendingGoodRows() const;
    bool imported() const { return m_imported; }
    bool hasFile() const { return !m_file.isEmpty(); }
    QString fileName() const;
    bool bankStatement() const;
    bool readChoices() const;
    ImportPreviewModel *previewRows() const { return m_previewRows; }
    ColumnMappingModel *columnMapping() const { return m_columnMapping; }
    QStringList fileColumns() const;
    int separatorIndex() const;
    int encodingIndex() const;
    int dateOrderIndex() const;
    bool decimalComma() const { return m_layout.numberStyle == CsvValues::NumberStyle::Comma; }
    static QStringList separatorChoices();
    static QStringList encodingChoices();
    static QStringList dateOrderChoices();
    QString previewText() const { return m_previewText; }
    bool canImport() const;
    bool dateOrderAsked() const { return m_layout.dateOrderAsked; }
    QStringList importFilters() const;

    // A file the file dialog chose (a local file URL or a path).
    Q_INVOKABLE void exportTo(const QUrl &file);
    // Reads the file and previews it; nothing is imported until importPreviewed().
    Q_INVOKABLE void importFrom(const QUrl &file);
    // How the previewed file is read: the choices' indexes; a column's file column (0: none).
    Q_INVOKABLE void chooseSeparator(int index);
    Q_INVOKABLE void chooseEncoding(int index);
    Q_INVOKABLE void chooseDateOrder(int index);
    Q_INVOKABLE void chooseDecimalComma(bool comma);
    Q_INVOKABLE void chooseColumn(int row, int fileColumn);
    // Imports the previewed file as it is read now.
    Q_INVOKABLE void importPreviewed();
    // Puts the previewed file away.
    Q_INVOKABLE void closeFile();
    // The user agreed to leave the bad rows of the last import out.
    Q_INVOKABLE void importGoodRows();

signals:
    void kindChanged();
    void forSpreadsheetsChanged();
    void busyChanged();
    void summaryChanged();
    void previewChanged();
    void messageRequested(const QString &text, int durationMs, bool darkBlue);

private:
    bool m_forSpreadsheets = false;
    QCoro::Task<void> runExport(QString path);
    QCoro::Task<void> runImport(CsvExchange::Options options);
    void setBusy(bool busy);
    void show(const QString &summary, std::vector<CsvExchange::BadRow> badRows = {});
    // Reads the chosen file again with the options chosen so far.
    void refreshPreview();

    CsvExchange::Kind m_kind = CsvExchange::Kind::Daily;
    bool m_busy = false;
    QString m_summary;
    BadRowsModel *m_badRows;
    bool m_imported = false;
    // The chosen file (a CSV file's bytes are read once) and how it is read.
    QString m_file;
    QByteArray m_bytes;
    CsvExchange::ReadOptions m_read;
    CsvExchange::FileLayout m_layout;
    QString m_previewText;
    ImportPreviewModel *m_previewRows;
    ColumnMappingModel *m_columnMapping;
    // The last import had bad rows and good ones, read with these options, for importGoodRows.
    bool m_pending = false;
    CsvExchange::ReadOptions m_pendingRead;
    int m_pendingGoodRows = 0;
};
