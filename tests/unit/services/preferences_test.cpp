/*
 * Checks that preferences survive in tallovan.conf, that absent or unfitting values read as
 * absent, and that a foreign file is backed up before it is rewritten. Each test, or each case in
 * the last one, works in its own TempLocations, which supplies an empty configuration directory;
 * setting that directory again makes the next read go to the file and not to values held in
 * memory.
 */
#include "services/preferences.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(Preferences, KeepsIntegersTruthValuesAndTextsAcrossReopen)
{
    TempLocations at;
    run(Preferences::setInt("themeMode", 2));
    run(Preferences::setBool("seenOnboarding", true));
    run(Preferences::setString("lastSummaryDate", "2026-12-15"));
    // Commas, quotes and braces in the text come back unchanged only if the file's writer quotes
    // or escapes them.
    run(Preferences::setString("dailyItems", R"({"2025-03-07": [{"itemName": "a, b", "price": 5}]})"));

    Preferences::setConfigDirectory(at.config.path()); // a new run reads the file afresh
    EXPECT_EQ(run(Preferences::getInt("themeMode")), 2);
    EXPECT_EQ(run(Preferences::getBool("seenOnboarding")), true);
    EXPECT_EQ(run(Preferences::getString("lastSummaryDate")), QString("2026-12-15"));
    EXPECT_EQ(run(Preferences::getString("dailyItems")),
              QString(R"({"2025-03-07": [{"itemName": "a, b", "price": 5}]})"));
    EXPECT_TRUE(QFileInfo::exists(at.config.path() + "/tallovan.conf"));
}

// A getter answers with an optional, so a missing key is distinct from a stored 0 or false. The
// text "dark" is neither a number nor a truth value and reads as absent for both, without an
// error.
TEST(Preferences, AbsentAndMistypedValuesReadAsAbsent)
{
    TempLocations at;
    EXPECT_EQ(run(Preferences::getInt("themeMode")), std::nullopt);
    run(Preferences::setString("themeMode", "dark"));
    EXPECT_EQ(run(Preferences::getInt("themeMode")), std::nullopt);
    EXPECT_EQ(run(Preferences::getBool("themeMode")), std::nullopt);
}

TEST(Preferences, RemoveAndKeysWithPrefix)
{
    TempLocations at;
    for (const char *k : {"dailyItems_2025-01-01", "dailyItems_2025-01-02", "sheet_a", "dailyItems"})
        run(Preferences::setString(QString::fromLatin1(k), "x"));
    // The order of the keys is not part of the contract, hence the sort. The underscore belongs to
    // the prefix, so the plain "dailyItems" key is left out.
    auto keys = run(Preferences::keysWithPrefix("dailyItems_"));
    keys.sort();
    EXPECT_EQ(keys, QStringList({"dailyItems_2025-01-01", "dailyItems_2025-01-02"}));
    run(Preferences::remove("dailyItems_2025-01-01"));
    EXPECT_EQ(run(Preferences::keysWithPrefix("dailyItems_")), QStringList({"dailyItems_2025-01-02"}));
    EXPECT_EQ(run(Preferences::getString("dailyItems_2025-01-01")), std::nullopt);
}

} // namespace

// The file is rewritten whole: a hand-edited one (comments, its own layout) or one of garbage is
// copied aside first, once; a file as this program writes it is not copied.
TEST(Preferences, HandEditedOrGarbageFileIsCopiedAsideOnceBeforeTheFirstRewrite)
{
    const QByteArray cases[] = {
        "; my settings\n[General]\nthemeMode = 2\n\n[links]\n# the shop\notherApp1Url=https://example.com\n",
        "\x01\x02 this is not an INI file at all \xff\n",
    };
    for (const QByteArray &text : cases) {
        TempLocations at;
        const QString conf = at.config.path() + "/tallovan.conf";
        // The file has to be in place before the first preference call, since it is the first
        // rewrite that makes the copy.
        writeFile(conf, text);
        run(Preferences::setBool("seenOnboarding", true));
        // Compared as raw bytes, because the second case is not valid text.
        EXPECT_EQ(readFile(conf + ".bak"), text);
        EXPECT_EQ(run(Preferences::getBool("seenOnboarding")), true);
        // With the first copy removed, a second one made by the next write would be noticed.
        QFile::remove(conf + ".bak");
        run(Preferences::setInt("themeMode", 1));
        EXPECT_FALSE(QFileInfo::exists(conf + ".bak")) << "the rewritten file is copied no more";
    }
}
