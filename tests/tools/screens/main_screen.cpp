// The main screen: twelve seeded dates, its three tabs, the add dialog, Clear Data and the edit page.
#include "../screenshot_support.h"
#include "core/formatting.h"
#include "core/json.h"
#include "core/records.h"

#include <QDir>
#include <QFile>

namespace {

// Writes one file per date, named by its date key. The items follow from the counter n, so the
// same book is made on each run apart from its dates.
void seed(const QString &dataDir)
{
    const QStringList names{"Tea", "Bread", "Bus fare", "Groceries", "Lunch", "Milk", "Fuel", "Books"};
    const QDate today = QDate::currentDate();
    // Days before today, close together at first and then wider apart, back to about two months.
    // Keep the 0: Clear Data and the edit page below are opened for today.
    const int offsets[] = {0, 1, 2, 3, 5, 6, 9, 14, 20, 33, 41, 60};
    QDir().mkpath(dataDir + "/entries");
    int n = 0;
    for (int offset : offsets) {
        const QString key = Formatting::date(today.addDays(-offset), Formatting::DateKey);
        std::vector<Records::DailyItem> items;
        // One to four items, priced 40 to 320. For n = 5 (six days ago) there are two: Milk at 40
        // + 35 * 6 = 250, 06:00 AM, and Fuel at 40 + 35 * 7 = 285, 07:17 PM.
        for (int i = 0; i < 1 + (n % 4); ++i)
            items.push_back({names[(n + i) % names.size()], 40 + 35 * ((n * 3 + i) % 9),
                             QStringLiteral("%1:%2 %3")
                                 .arg(1 + (n + i) % 12, 2, 10, QLatin1Char('0'))
                                 .arg((i * 17) % 60, 2, 10, QLatin1Char('0'))
                                 .arg(i % 2 ? "PM" : "AM")});
        QFile f(dataDir + "/entries/" + key + ".json");
        f.open(QIODevice::WriteOnly);
        f.write(documentText(Records::dailyEntryDocument(key, items)));
        ++n;
    }
}

} // namespace

int Screenshots::shootMain(const Options &options)
{
    // The documentation's shots are 1000 px wide.
    const int width = options.width.value_or(1000);
    for (const bool dark : {false, true}) {
        Session session(options, dark);
        seed(session.dataDir());
        auto *window = session.open(QSize(width, 720));
        if (!window)
            return 1;
        QObject *tabBar = session.find("tabBar");
        QObject *page = session.find("tallovanPage");
        // These are file names as well as tabs, so their order has to match the indexes of the tab
        // bar.
        const char *tabs[] = {"all", "weekly", "monthly"};
        for (int i = 0; i < 3; ++i) {
            tabBar->setProperty("currentIndex", i);
            wait(900);
            session.shoot(tabs[i]);
        }
        // Returns to the first tab, so that the dialogs are shot over the full list.
        tabBar->setProperty("currentIndex", 0);
        wait(600);
        QMetaObject::invokeMethod(page, "openAddDialog");
        wait(600);
        session.shoot("add-dialog");
        QMetaObject::invokeMethod(session.find("addEntryDialog"), "close");
        wait(600);

        const QString today = Formatting::date(QDate::currentDate(), Formatting::DateKey);
        QMetaObject::invokeMethod(session.find("deleteDialog"), "ask", Q_ARG(QVariant, today));
        wait(600);
        session.shoot("clear-data");
        // Closed without confirming, so today's items are still there for the edit page.
        QMetaObject::invokeMethod(session.find("deleteDialog"), "close");
        wait(600);

        QMetaObject::invokeMethod(page, "openEditPage", Q_ARG(QVariant, today));
        wait(900);
        session.shoot("edit-page");
    }
    return 0;
}
