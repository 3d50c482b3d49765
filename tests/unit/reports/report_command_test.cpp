#include "reports/report_command.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

struct Outcome {
    int status = -1;
    QStringList out, err;
};

Outcome runReport(ReportCommand::Kind kind, const QString &date, const QString &workingDirectory)
{
    Outcome o;
    ReportCommand command;
    command.kind = kind;
    command.date = date;
    const Reports::CommandOutput output{
        [&](const QString &l) { o.out << l; }, [&](const QString &l) { o.err << l; }, {}};
    o.status = Reports::runReportCommandNow(command, workingDirectory, output);
    return o;
}

TEST(ReportCommand, AnUnreadableRecordFailsTheReportInsteadOfLeavingItsDateOut)
{
    TempLocations at;
    ConsoleCapture console;
    FixedClock clock(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    ScopedClock pin(clock);
    WindowsFileStorage::initializeNow();
    writeFile(at.path("entries/2026-12-14.json"),
              R"({"date": "2026-12-14", "items": [{"itemName": "Tea", "price": 40, "time": "09:05 PM"}]})");

    // One file that cannot be read would silently leave its date out of the receipt.
    writeFile(at.path("entries/2026-12-13.json"), "{ not json");
    const Outcome refused = runReport(ReportCommand::Weekly, "", at.data.path());
    EXPECT_EQ(refused.status, 1);
    ASSERT_EQ(refused.err.size(), 1);
    EXPECT_TRUE(refused.err[0].startsWith("Error generating PDF: ")) << refused.err[0].toStdString();
    EXPECT_TRUE(refused.out.isEmpty());
}

} // namespace
