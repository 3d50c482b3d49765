#pragma once

#include "app/platform.h"

#include <QProcessEnvironment>
#include <QStringList>

// The options of the one binary, and where its data and preferences live.
struct CommandLine {
    QString dataDir;   // resolved: option, else TALLOVAN_DATA_DIR, else the platform default
    QString configDir; // resolved likewise
    PlatformProfile platform = Platform::current();
    bool help = false;
    bool version = false;
    QString error; // non-empty: the arguments were not understood

    // args excludes the program name.
    static CommandLine parse(const QStringList &args,
                             const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
    static QString usage();
    static QString defaultDataDir(const QProcessEnvironment &env);
    static QString defaultConfigDir(const QProcessEnvironment &env);
};
