#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// One writer per data directory. The first window on a directory takes a lock file in it and
// listens on a local socket named after the directory; a second start finds the lock held, asks
// that window to come to the front through the socket and ends. A lock left by a run that crashed
// is taken over. Read-only commands (reports) take no lock.
class InstanceLock : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Owner,         // this run is the directory's writer
        AnotherWindow, // a running window holds the directory
        ReadOnly,      // the lock cannot be taken for another reason: see readOnlyReason()
    };

    explicit InstanceLock(QObject *parent = nullptr);
    ~InstanceLock() override;

    // Who takes the lock: a window answers later starts; a command (an import) only holds it.
    enum class Holder { Window, Command };

    // Takes the lock of `dataDir`, creating the directory when it is missing. Needs the
    // application object (a window listens for later starts).
    Outcome acquire(const QString &dataDir, Holder holder = Holder::Window);
    // After AnotherWindow: what holds the lock, from its process's command line ("a Tallovan
    // window (process 4242)", "another tallovan import (process 4242)").
    QString holderDescription() const { return m_holder; }
    // The holder process `pid` described from its command line (Linux's /proc); "another Tallovan
    // (process N)" when it cannot be read.
    static QString describeHolder(qint64 pid);
    // The same from the holder's arguments (without the program's name).
    static QString describeHolder(qint64 pid, const QStringList &arguments);
    // After AnotherWindow: asks the holder to bring its window to the front. True when it
    // answered; otherwise this run is read-only, with readOnlyReason() saying why.
    bool activateOther();
    // Why this run must not write; empty for the owner.
    QString readOnlyReason() const { return m_reason; }

    // Takes `lock` (no wait). A lock whose holder no longer runs is taken over, and so is a file
    // that names no holder at all (empty, garbage, an empty folder), with a console line.
    static bool takeLock(QLockFile &lock);
    // The local socket's name for a data directory (the same for every spelling of its path).
    static QString serverName(const QString &dataDir);
    static QString lockFileName() { return QStringLiteral(".tallovan.lock"); }
    // Listens on `name`, replacing a socket file that a crashed run left there (the caller holds
    // the right to the name). False when even that fails.
    static bool listenReplacingStale(QLocalServer *server, const QString &name);

signals:
    // A second start asked for this window.
    void activationRequested();

private:
    void listen();

    QString m_dataDir;
    QString m_reason;
    QString m_holder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
