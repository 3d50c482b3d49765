#pragma once

#include "core/console.h"
#include "core/formatting.h"
#include "core/records.h"
#include "services/windows_file_storage.h"

#include <QStringList>
#include <QTemporaryDir>

#include <vector>

// A data directory holding ten years of daily entries: 3,650 files of 10 items each, the newest
// dated 2026-12-10. Built once per benchmark run and shared.
struct TenYearFolder {
    TenYearFolder()
    {
        Console::setSink([](const QString &) {});
        WindowsFileStorage::setBaseDirectory(dir.path());
        WindowsFileStorage::initializeNow();
        const QDate last(2026, 12, 10);
        for (int day = 0; day < 3650; ++day) {
            const QString key = Formatting::date(last.addDays(-day), Formatting::DateKey);
            WindowsFileStorage::saveNow(key, Records::dailyEntryDocument(key, items(day)), Records::EntryType);
            files << WindowsFileStorage::filePath(key, Records::EntryType);
        }
    }
    ~TenYearFolder() { Console::setSink({}); }

    static std::vector<Records::DailyItem> items(int seed)
    {
        std::vector<Records::DailyItem> list;
        for (int i = 0; i < 10; ++i)
            list.push_back(
                {QStringLiteral("Groceries and sundries %1").arg(i), 100 + seed % 50 + i, QStringLiteral("09:05 PM")});
        return list;
    }

    static TenYearFolder &shared()
    {
        static TenYearFolder folder;
        return folder;
    }

    QTemporaryDir dir;
    QStringList files;
};
