#pragma once

#include "core/command_line.h"
#include "reports/report_layout.h"

#include <QCoroTask>

#include <functional>

namespace Reports {

// Where a report command writes: the path written (standard output) and messages (standard error).
struct CommandOutput {
    std::function<void(const QString &)> out;
    std::function<void(const QString &)> err;
    // When set, the finished receipt goes here instead of to a file; returns the exit status.
    std::function<int(ReportDocument)> preview;
    // "-o -": the PDF's bytes for standard output. Defaulted, so callers without it may leave it out.
    std::function<void(const QByteArray &)> data = {};
};

// Loads the daily book through the data service, makes the asked receipt with the generators the
// window uses, and writes it. Returns the exit status: 0 written, 1 nothing to print or a failure.
QCoro::Task<int> runReportCommand(ReportCommand command, QString workingDirectory, CommandOutput output);

// The same, run to its end on a local event loop (for main).
int runReportCommandNow(const ReportCommand &command, const QString &workingDirectory, const CommandOutput &output);

} // namespace Reports
