// Queues changes as fast as it can until it is killed, and says "queued <n>" once change n is on
// disk: change n holds {"n": n} under the id "d<n mod 7>".
#include "services/write_queue.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    WriteQueue queue(QString::fromLocal8Bit(argv[1]));
    try {
        for (;;) {
            const qint64 next = queue.pending().empty() ? 1 : queue.pending().back().seq + 1;
            const qint64 seq
                = queue.append(QStringLiteral("entries"), QStringLiteral("d%1").arg(next % 7), Json{{"n", next}});
            std::printf("queued %lld\n", static_cast<long long>(seq));
            std::fflush(stdout);
        }
    } catch (const std::exception &) {
        return 1;
    }
}
