/*
 * Gives one process at a time the right to write a data directory, through a lock file inside it,
 * and lets a later start reach the holder over a local socket. acquire() first settles an
 * interrupted folder swap, then creates the directory and tries the lock; takeLock() decides
 * whether a lock found there still has an owner. A window that wins goes on to listen(). A start
 * that gets AnotherWindow may call activateOther(), which builds on the directory and the reason
 * that acquire() stored. The lock and the server last until the destructor gives them up.
 */
#include "services/instance_lock.h"

#include "core/command_line.h"
#include "core/console.h"
#include "core/file_writing.h"
#include "services/folder_swap.h"
#include "services/windows_file_storage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace {

// Both messages end in a newline because each side reads up to it: the server waits for a full
// line, the client until its answer ends in one.
const QByteArray ActivateRequest = QByteArrayLiteral("activate\n");
const QByteArray ActivateAnswer = QByteArrayLiteral("ok\n");

} // namespace

InstanceLock::InstanceLock(QObject *parent)
    : QObject(parent)
{ }

InstanceLock::~InstanceLock()
{
    // The server closes before the lock is released, so the next owner does not find this run
    // still listening under the same name.
    if (m_server)
        m_server->close();
    if (m_lock)
        m_lock->unlock();
}

QString InstanceLock::serverName(const QString &dataDir)
{
    // Resolving links and dots gives every spelling of an existing directory one name. The result
    // is empty for a missing path, and then the cleaned absolute path stands in.
    QString canonical = QFileInfo(dataDir).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QDir(dataDir).absolutePath());
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("tallovan-") + QString::fromLatin1(hash.left(24));
}

QString InstanceLock::describeHolder(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    QByteArray bytes;
    if (pid > 0 && cmdline.open(QIODevice::ReadOnly))
        bytes = cmdline.readAll();
    // Linux ends each argument with a NUL, so the split leaves an empty last piece to drop.
    // Nothing read also splits into one empty piece, which ends in the general description below.
    QList<QByteArray> words = bytes.split('\0');
    if (!words.isEmpty() && words.last().isEmpty())
        words.removeLast();
    if (words.isEmpty())
        return QStringLiteral("another Tallovan (process %1)").arg(pid);
    QStringList args;
    for (qsizetype i = 1; i < words.size(); ++i)
        args << QString::fromLocal8Bit(words[i]);
    return describeHolder(pid, args);
}

QString InstanceLock::describeHolder(qint64 pid, const QStringList &arguments)
{
    const CommandLine cl = CommandLine::parse(arguments);
    QString command;
    if (cl.csv.action == CsvCommand::Import)
        command = QStringLiteral("tallovan import");
    else if (cl.backup.kind == BackupCommand::Restore)
        command = QStringLiteral("tallovan restore");
    else if (cl.backup.kind == BackupCommand::Backup)
        command = QStringLiteral("tallovan backup");
    if (!command.isEmpty())
        return QStringLiteral("another %1 (process %2)").arg(command).arg(pid);
    return QStringLiteral("a Tallovan window (process %1)").arg(pid);
}

InstanceLock::Outcome InstanceLock::acquire(const QString &dataDir, Holder holder)
{
    m_dataDir = dataDir;
    const QString shown = QDir::toNativeSeparators(dataDir);
    // Before the folder is created: a swap cut short can leave no data folder at all.
    FolderSwap::recover(dataDir);
    if (!WindowsFileStorage::makeBaseDirectory(dataDir)) {
        m_reason = QStringLiteral("the data folder %1 cannot be created").arg(shown);
        return Outcome::ReadOnly;
    }
    const QString path = dataDir + QLatin1Char('/') + lockFileName();
    // Kept in a member because QLockFile releases the lock when it is destroyed.
    m_lock = std::make_unique<QLockFile>(path);
    if (takeLock(*m_lock)) {
        // A command holds the lock without a server, so a second start that calls activateOther()
        // against it runs out of time.
        if (holder == Holder::Window)
            listen();
        return Outcome::Owner;
    }
    switch (m_lock->error()) {
    case QLockFile::LockFailedError: {
        qint64 pid = 0;
        QString host;
        QString app;
        // With no holder to name there is no window to ask, so the result is ReadOnly rather than
        // AnotherWindow.
        if (!m_lock->getLockInfo(&pid, &host, &app)) {
            m_reason = QStringLiteral("the lock file %1 cannot be read").arg(QDir::toNativeSeparators(path));
            break;
        }
        m_holder = describeHolder(pid);
        m_reason = QStringLiteral("%1 is using the data folder %2").arg(m_holder, shown);
        return Outcome::AnotherWindow;
    }
    case QLockFile::PermissionError:
        m_reason = QStringLiteral("the data folder %1 is read-only").arg(shown);
        break;
    default:
        m_reason = QStringLiteral("the data folder %1 cannot be locked").arg(shown);
        break;
    }
    m_lock.reset();
    return Outcome::ReadOnly;
}

bool InstanceLock::takeLock(QLockFile &lock)
{
    // Only a holder that no longer runs makes the lock stale, however old it is.
    lock.setStaleLockTime(0);
    const QString path = lock.fileName();
    // Checked before tryLock(), which creates the file itself and would make the answer always
    // true.
    const bool leftOver = QFileInfo::exists(path);
    if (lock.tryLock(0)) {
        if (leftOver)
            Console::line(QStringLiteral("Took over the lock of %1 left by a run that ended without releasing it")
                              .arg(QDir::toNativeSeparators(path)));
        FileWriting::makePrivateFile(path);
        // The holder alone may touch an import's leftovers: one that a kill cut short is finished
        // or undone before anything reads the records.
        FolderSwap::recoverInterruptedImport(QFileInfo(path).absolutePath());
        return true;
    }
    // Waiting does not cure the other errors, such as a missing permission; acquire() reads them
    // from the same lock object.
    if (lock.error() != QLockFile::LockFailedError)
        return false;
    // The holder writes its details just after creating the file: a start in that moment waits.
    qint64 pid = 0;
    QString host;
    QString app;
    bool known = lock.getLockInfo(&pid, &host, &app);
    for (int retry = 0; !known && retry < 5; ++retry) {
        QThread::msleep(100);
        known = lock.getLockInfo(&pid, &host, &app);
    }
    if (known)
        return false;
    // Empty, garbage or an empty folder: it names no owner, and a live holder's file cannot be
    // removed (it keeps a lock on it), so no one holds it.
    const QFileInfo file(path);
    // rmdir() removes only an empty directory, so one with contents stays where it is.
    if (file.isDir() && !file.isSymLink())
        QDir().rmdir(path);
    else
        lock.removeStaleLockFile();
    if (!lock.tryLock(0))
        return false;
    Console::line(
        QStringLiteral("Took over the lock of %1: it named no running owner").arg(QDir::toNativeSeparators(path)));
    return true;
}

bool InstanceLock::activateOther()
{
    // The holder listens right after taking the lock: a start in that moment tries for a while.
    QElapsedTimer waited;
    waited.start();
    // The limit is checked between attempts: one that has connected may run past it, with up to 1
    // s for writing and 2 s for each piece of the answer.
    while (waited.elapsed() < 3000) {
        QLocalSocket socket;
        socket.connectToServer(serverName(m_dataDir));
        if (socket.waitForConnected(500)) {
            socket.write(ActivateRequest);
            socket.waitForBytesWritten(1000);
            QByteArray answer;
            while (!answer.endsWith('\n') && socket.waitForReadyRead(2000))
                answer += socket.readAll();
            if (answer == ActivateAnswer)
                return true;
        }
        QThread::msleep(100);
    }
    // Continues the sentence acquire() left: "a Tallovan window (process 4242) is using the data
    // folder X and does not answer".
    m_reason += QStringLiteral(" and does not answer");
    return false;
}

bool InstanceLock::listenReplacingStale(QLocalServer *server, const QString &name)
{
    if (server->listen(name))
        return true;
    QLocalServer::removeServer(name);
    return server->listen(name);
}

void InstanceLock::listen()
{
    m_server = new QLocalServer(this);
    // This run holds the lock now, so the name is ours.
    if (!listenReplacingStale(m_server, serverName(m_dataDir))) {
        // Not fatal: the lock is held and the run stays the owner, only later starts cannot call
        // its window forward.
        Console::line(QStringLiteral("A second start cannot reach this window: ") + m_server->errorString());
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A request may arrive in pieces; the next readyRead tries again.
                if (!socket->canReadLine())
                    return;
                const QByteArray request = socket->readLine();
                if (request == ActivateRequest) {
                    emit activationRequested();
                    // Sent after the signal, so directly connected slots have run before the other
                    // start reads the answer and ends.
                    socket->write(ActivateAnswer);
                    socket->flush();
                }
                socket->disconnectFromServer();
            });
        }
    });
}
