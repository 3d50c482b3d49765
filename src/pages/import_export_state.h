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
    // What the last export or import did, in one line; empty before the first.
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(BadRowsModel *badRows READ badRows CONSTANT)
    // The last import had bad rows and good ones: the user may add the good ones only.
    Q_PROPERTY(int pendingGoodRows READ pendingGoodRows NOTIFY summaryChanged)
    // Some import wrote records: the main screen reads its book again when this screen closes.
    Q_PROPERTY(bool imported READ imported NOTIFY summaryChanged)

public:
    explicit ImportExportState(QObject *parent = nullptr);

    int kind() const { return int(m_kind); }
    void setKind(int kind);
    QUrl suggestedFile() const;
    bool busy() const { return m_busy; }
    QString summary() const { return m_summary; }
    BadRowsModel *badRows() const { return m_badRows; }
    int pendingGoodRows() const;
    bool imported() const { return m_imported; }

    // A file the file dialog chose (a local file URL or a path).
    Q_INVOKABLE void exportTo(const QUrl &file);
    Q_INVOKABLE void importFrom(const QUrl &file);
    // The user agreed to leave the bad rows of the last import out.
    Q_INVOKABLE void importGoodRows();

signals:
    void kindChanged();
    void busyChanged();
    void summaryChanged();
    void messageRequested(const QString &text, int durationMs, bool darkBlue);

private:
    QCoro::Task<void> runExport(QString path);
    QCoro::Task<void> runImport(QByteArray csv, CsvExchange::Options options);
    void setBusy(bool busy);
    void show(const QString &summary, std::vector<CsvExchange::BadRow> badRows = {});

    CsvExchange::Kind m_kind = CsvExchange::Kind::Daily;
    bool m_busy = false;
    QString m_summary;
    BadRowsModel *m_badRows;
    bool m_imported = false;
    // The last import's file, kept while its bad rows stand, for importGoodRows.
    QByteArray m_pendingCsv;
    int m_pendingGoodRows = 0;
};
