// The tests' Firestore and Storage stand-in as a program, for trying the application by hand:
//   build/tests/firebase_loopback_tool &      prints "127.0.0.1:<port>" and serves until killed
//   then start the application with FIRESTORE_EMULATOR_HOST and FIREBASE_STORAGE_EMULATOR_HOST set
//   to that, and FIREBASE_AUTH_EMULATOR_HOST to it as well (it accepts only the id tokens it issued
//   itself, so the Auth emulator's tokens get 401 here), TALLOVAN_CLOUD_PROJECT_ID=demo-tallovan.
// Everything it holds is lost when it ends.

#include "firebase_loopback_server.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    FirebaseLoopbackServer server;
    std::printf("%s\n", server.hostPort().toLatin1().constData());
    std::fflush(stdout);
    return QCoreApplication::exec();
}
