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
    run(Preferences::setString("dailyItems", R"({"2025-03-07": [{"itemName": "a, b", "price": 5}]})"));

    Preferences::setConfigDirectory(at.config.path()); // a new run reads the file afresh
    EXPECT_EQ(run(Preferences::getInt("themeMode")), 2);
    EXPECT_EQ(run(Preferences::getBool("seenOnboarding")), true);
    EXPECT_EQ(run(Preferences::getString("lastSummaryDate")), QString("2026-12-15"));
    EXPECT_EQ(run(Preferences::getString("dailyItems")),
              QString(R"({"2025-03-07": [{"itemName": "a, b", "price": 5}]})"));
    EXPECT_TRUE(QFileInfo::exists(at.config.path() + "/tallovan.conf"));
}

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
    auto keys = run(Preferences::keysWithPrefix("dailyItems_"));
    keys.sort();
    EXPECT_EQ(keys, QStringList({"dailyItems_2025-01-01", "dailyItems_2025-01-02"}));
    run(Preferences::remove("dailyItems_2025-01-01"));
    EXPECT_EQ(run(Preferences::keysWithPrefix("dailyItems_")), QStringList({"dailyItems_2025-01-02"}));
    EXPECT_EQ(run(Preferences::getString("dailyItems_2025-01-01")), std::nullopt);
}

} // namespace
