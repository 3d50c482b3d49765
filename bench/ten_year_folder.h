#pragma once

#include "core/console.h"
#include "core/formatting.h"
#include "core/records.h"
#include "services/windows_file_storage.h"

#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <vector>

// A data directory holding years of daily entries: 365 files a year of 10 items each, the newest
// dated 2026-12-10. Built once per benchmark run and shared.
struct TenYearFolder {
    explicit TenYearFolder(int years = 10)
    {
        Console::setSink([](const QString &) {});
        WindowsFileStorage::setBaseDirectory(dir.path());
        WindowsFileStorage::initializeNow();
        const QDate last(2026, 12, 10);
        for (int day = 0; day < 365 * years; ++day) {
            const QString key = Formatting::date(last.addDays(-day), Formatting::DateKey);
            WindowsFileStorage::saveNow(key, Records::dailyEntryDocument(key, items(day)), Records::EntryType);
            files << WindowsFileStorage::filePath(key, Records::EntryType);
            bytes += QFileInfo(files.back()).size();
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

    static TenYearFolder &shared() { return forYears(10); }
    static TenYearFolder &forYears(int years)
    {
        static std::map<int, std::unique_ptr<TenYearFolder>> folders;
        auto &folder = folders[years];
        if (!folder)
            folder = std::make_unique<TenYearFolder>(years);
        return *folder;
    }
    // Makes this folder the data directory of the file store.
    void use() const { WindowsFileStorage::setBaseDirectory(dir.path()); }

    QTemporaryDir dir;
    QStringList files;
    qint64 bytes = 0; // the records' size on disk
};
