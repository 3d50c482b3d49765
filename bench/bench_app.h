#pragma once

#include <QGuiApplication>

// The application object that the benchmarks' tasks, fonts and screens need: offscreen, drawn by
// the software renderer, made once for the whole run.
inline void ensureBenchApp()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    static int argc = 1;
    static char name[] = "tallovan_bench";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QGuiApplication(argc, argv);
}
