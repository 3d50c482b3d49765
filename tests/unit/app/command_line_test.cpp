/*
 * Checks how an argument list and an environment become directories, a platform, help and version
 * flags, or an error text. Both are handed to CommandLine::parse as values, so the real command
 * line and the variables of the machine running the tests play no part. The first test climbs the
 * order of precedence one source at a time, and the last one pins the exact wording of the errors.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace {

QProcessEnvironment env(std::initializer_list<std::pair<const char *, const char *>> vars)
{
    // Starts empty instead of copying the system environment. The vars go in after HOME, so a test
    // can replace it.
    QProcessEnvironment e;
    e.insert(QStringLiteral("HOME"), QStringLiteral("/home/ann"));
    for (const auto &[k, v] : vars)
        e.insert(QString::fromLatin1(k), QString::fromLatin1(v));
    return e;
}

TEST(CommandLine, LocationsComeFromOptionThenEnvironmentThenDefault)
{
    const auto plain = CommandLine::parse({}, env({}));
    EXPECT_EQ(plain.dataDir, "/home/ann/.local/share/tallovan");
    EXPECT_EQ(plain.configDir, "/home/ann/.config/tallovan");

    const auto xdg = CommandLine::parse({}, env({{"XDG_DATA_HOME", "/x/data"}, {"XDG_CONFIG_HOME", "/x/cfg"}}));
    EXPECT_EQ(xdg.dataDir, "/x/data/tallovan");
    EXPECT_EQ(xdg.configDir, "/x/cfg/tallovan");

    // The program's own variables name the directory itself and are taken as they are, while the
    // XDG ones are base directories that get /tallovan appended.
    const auto fromEnv = CommandLine::parse(
        {}, env({{"TALLOVAN_DATA_DIR", "/e/data"}, {"TALLOVAN_CONFIG_DIR", "/e/cfg"}, {"XDG_DATA_HOME", "/x"}}));
    EXPECT_EQ(fromEnv.dataDir, "/e/data");
    EXPECT_EQ(fromEnv.configDir, "/e/cfg");

    // Covers both spellings, a separate value and one after '='. The trailing slash is dropped,
    // and /o/data wins over /e/data from the environment.
    const auto fromOptions = CommandLine::parse(
        {"--data-dir", "/o/data/", "--config-dir=/o/cfg", "--platform", "ios"},
        env({{"TALLOVAN_DATA_DIR", "/e/data"}}));
    EXPECT_TRUE(fromOptions.error.isEmpty()) << fromOptions.error.toStdString();
    EXPECT_EQ(fromOptions.dataDir, "/o/data");
    EXPECT_EQ(fromOptions.configDir, "/o/cfg");
    EXPECT_EQ(fromOptions.platform, PlatformProfile::Ios);
}

TEST(CommandLine, HelpAndVersion)
{
    EXPECT_TRUE(CommandLine::parse({"--help"}, env({})).help);
    EXPECT_TRUE(CommandLine::parse({"-h"}, env({})).help);
    EXPECT_TRUE(CommandLine::parse({"--version"}, env({})).version);
    EXPECT_TRUE(CommandLine::usage().contains("--data-dir DIR"));
}

TEST(CommandLine, BadArgumentsAreNamed)
{
    const struct {
        QStringList args;
        const char *error;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--data-dir"}, "option '--data-dir' needs a directory"},
        {{"--config-dir="}, "option '--config-dir' needs a directory"},
        {{"--platform", "windows"}, "unknown platform 'windows' (use desktop, android or ios)"},
        {{"report"}, "unexpected argument 'report'"},
    };
    // The environment still has HOME, so the default directories can be worked out and only the
    // arguments are at fault.
    for (const auto &c : cases)
        EXPECT_EQ(CommandLine::parse(c.args, env({})).error.toStdString(), c.error);
}

} // namespace
