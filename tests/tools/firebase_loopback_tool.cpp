// The tests' Firestore and Storage stand-in as a program, for trying the application by hand:
//   build/tests/firebase_loopback_tool &      prints "127.0.0.1:<port>" and serves until killed
//   then start the application with FIRESTORE_EMULATOR_HOST and FIREBASE_STORAGE_EMULATOR_HOST set
//   to that, and FIREBASE_AUTH_EMULATOR_HOST to it as well (it accepts only the id tokens it issued
//   itself, so the Auth emulator's tokens get 401 here), TALLOVAN_CLOUD_PROJECT_ID=demo-tallovan.
// Lines on its standard input break its answers, as the fault tests do:
//   fault <kind> <target> [n]   kind: cut-body, truncated-json, html-200, reset-after-headers,
//                               slow-drip, oversized, server-error; target: a part of the request
//                               path ("/entries?"); n: only the n-th such request
//   fault none
//   stall on|off                accept requests and never answer
// Everything it holds is lost when it ends.

#include "firebase_loopback_server.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    FirebaseLoopbackServer server;
    server.oversizedBytes = qint64(40) * 1024 * 1024;
    server.dripMs = 1000;
    server.faultMessage = QStringLiteral("<h1>Broken</h1><img src=\"http://127.0.0.1:9/probe.png\">");
    std::printf("%s\n", server.hostPort().toLatin1().constData());
    std::fflush(stdout);
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            input.setEnabled(false);
            return;
        }
        const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        using F = FirebaseLoopbackServer::Fault;
        static const std::pair<const char *, F> kinds[] = {{"none", F::None},
                                                           {"cut-body", F::CutBody},
                                                           {"truncated-json", F::TruncatedJson},
                                                           {"html-200", F::Html200},
                                                           {"reset-after-headers", F::ResetAfterHeaders},
                                                           {"slow-drip", F::SlowDrip},
                                                           {"oversized", F::Oversized},
                                                           {"server-error", F::ServerError}};
        if (words.value(0) == QLatin1String("stall")) {
            server.stall = words.value(1) == QLatin1String("on");
        } else if (words.value(0) == QLatin1String("fault")) {
            for (const auto &[name, kind] : kinds)
                if (words.value(1) == QLatin1String(name))
                    server.breakAnswers(kind, words.value(2), words.value(3).toInt());
        }
        std::printf("ok\n");
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}
