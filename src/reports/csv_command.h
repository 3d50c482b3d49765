#pragma once

#include "core/command_line.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace Reports {

// Where "export" and "import" write: the CSV itself (export without -o), lines for standard output
// (the path written, the import's summary) and for standard error (bad rows, failures).
struct CsvOutput {
    std::function<void(const QByteArray &)> data;
    std::function<void(const QString &)> out;
    std::function<void(const QString &)> err;
    // "import KIND -": standard input, read to its end; nullopt when it cannot be read.
    std::function<std::optional<QByteArray>()> input = {}; // defaulted: callers may leave it out
};

// Runs "tallovan export|import" on the data directory `dataDir` (already the storage's base
// directory). An import that writes first takes the directory's instance lock and refuses when a
// window holds it. Returns the exit status: 0 done, 1 bad rows or a file or records that cannot be
// read or written.
QCoro::Task<int> runCsvCommand(CsvCommand command, QString workingDirectory, QString dataDir, CsvOutput output);

// The same, run to its end on a local event loop (for main).
int runCsvCommandNow(const CsvCommand &command, const QString &workingDirectory, const QString &dataDir,
                     const CsvOutput &output);

} // namespace Reports
