#pragma once

#include "services/backup_service.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QQmlEngine>
#include <QQmlParserStatus>

#include <vector>

// The backups as the restore screen lists them, newest first. apply() turns a new listing into row
// removals, inserts and changes, so a view keeps the delegates of the backups that stay.
class BackupListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the restore screen's state")

    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { FileNameRole = Qt::UserRole + 1, DateRole, CountsRole, ProblemRole, PathRole };

    struct Row {
        QString path;
        QString fileName;
        QString date;   // "15 Dec 2026, 03:11 PM"
        QString counts; // "3,650 dates · 2 sheets · 1 cash book"
        QString problem;
        friend bool operator==(const Row &, const Row &) = default;
    };
    static Row rowOf(const BackupInfo &info);

    explicit BackupListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }
    const Row *row(int index) const;

    // `backups` newest first, as BackupService::listNow gives them.
    void apply(const QList<BackupInfo> &backups);

signals:
    void countChanged();

private:
    std::vector<Row> m_rows;
};

// The restore screen: the backups of the backup folder, a backup made now, and the restore of one
// (after the screen's confirmation), which backs up the current records first.
class RestorePageState
    : public QObject
    , public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(BackupListModel *backups READ backups CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool listing READ listing NOTIFY busyChanged)
    Q_PROPERTY(QString folder READ folder NOTIFY folderChanged)
    Q_PROPERTY(QString busyText READ busyText NOTIFY busyChanged)

public:
    explicit RestorePageState(QObject *parent = nullptr);

    void classBegin() override { }
    void componentComplete() override;

    BackupListModel *backups() const { return m_backups; }
    bool busy() const { return m_listing || m_restoring || BackupService::activity()->busy(); }
    bool listing() const { return m_listing; }
    QString folder() const { return m_folder; }
    QString busyText() const;

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void backUpNow();
    // Restores the backup of that row; the screen has asked first.
    Q_INVOKABLE void restore(int row);

    QCoro::Task<void> _refresh();
    QCoro::Task<void> _backUpNow();
    QCoro::Task<void> _restore(QString path, QString date);

signals:
    void busyChanged();
    void folderChanged();
    void messageRequested(const QString &text, int durationMs, bool darkBlue);
    // The data directory was replaced: the screens read their records again.
    void restored();

private:
    BackupListModel *m_backups;
    QString m_folder;
    bool m_listing = false;
    bool m_restoring = false;
};
