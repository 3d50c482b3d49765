// The insights: fourteen months of seeded spending and a year of the cash book, the month at 1600
// and 400 pixels wide, the year, and the search of the whole book.
#include "../screenshot_support.h"
#include "core/formatting.h"
#include "core/json.h"
#include "core/records.h"

#include <QDir>
#include <QFile>

namespace {

// The data is computed from the date and not drawn at random, so two runs on the same day seed the
// same book.
void seed(const QString &dataDir)
{
    const QStringList names{"Milk", "Bread", "Bus fare", "Groceries", "Lunch", "Tea", "Fuel", "Books", "دودھ"};
    const QDate today = QDate::currentDate();
    QDir().mkpath(dataDir + "/entries");
    for (QDate day = today.addMonths(-14); day <= today; day = day.addDays(1)) {
        // The Julian day number grows by one each day, so the remainders below vary from day to
        // day. Its product with 13 is about 32 million, well within int.
        const int n = int(day.toJulianDay());
        if (n % 5 == 0) // some days without spending
            continue;
        const QString key = Formatting::date(day, Formatting::DateKey);
        std::vector<Records::DailyItem> items;
        // A day gets one to three items, with prices from 40 to 760. Within a day the name index
        // moves by 3 in a list of 9, so no name repeats. 1 January 2025 is day 2460677: remainder
        // 2 by 3 gives three items, the first priced 40 + 45 * 3 = 175 at 06:00 AM, the second a
        // Bus fare of 400 at 07:17 PM.
        for (int i = 0; i < 1 + (n % 3); ++i)
            items.push_back({names[(n * 7 + i * 3) % names.size()], 40 + 45 * ((n * 13 + i * 5) % 17),
                             QStringLiteral("%1:%2 %3")
                                 .arg(1 + (n + i) % 12, 2, 10, QLatin1Char('0'))
                                 .arg((i * 17) % 60, 2, 10, QLatin1Char('0'))
                                 .arg(i % 2 ? "PM" : "AM")});
        QFile f(dataDir + "/entries/" + key + ".json");
        f.open(QIODevice::WriteOnly);
        f.write(documentText(Records::dailyEntryDocument(key, items)));
    }
    Json entries = Json::array();
    // Runs from January to the current month, so a run in January seeds a single month of salary
    // and rent.
    for (int month = 1; month <= today.month(); ++month) {
        const QDate day(today.year(), month, 1);
        entries.push_back(
            Json{{"date", Records::LocalDateTime{QDateTime(day, QTime(9, 0)), 0}.toIsoText().toStdString()},
                 {"remark", "Salary"},
                 {"amount", 60000},
                 {"type", "credit"}});
        // The rent changes with the month so that the months differ: 29500 in March (remainder 3),
        // 25000 in April (remainder 0).
        entries.push_back(
            Json{{"date", Records::LocalDateTime{QDateTime(day.addDays(3), QTime(18, 0)), 0}.toIsoText().toStdString()},
                 {"remark", "Rent"},
                 {"amount", 25000 + 1500 * (month % 4)},
                 {"type", "debit"}});
    }
    QDir().mkpath(dataDir + "/cashbook");
    QFile f(dataDir + "/cashbook/main.json");
    f.open(QIODevice::WriteOnly);
    f.write(documentText(Json{{"entries", entries}}));
}

} // namespace

int Screenshots::shootInsights(const Options &options)
{
    // A size from the command line shoots that size alone, named by its width.
    std::vector<QSize> sizes{{1600, 1000}, {400, 800}};
    // A width alone is enough here; the height then falls back to 900.
    if (options.width)
        sizes = {QSize(*options.width, options.height.value_or(900))};
    for (const bool dark : {false, true}) {
        for (const QSize size : sizes) {
            // Each size and theme gets a new session, so the open search of one pass cannot show
            // in the next.
            Session session(options, dark);
            seed(session.dataDir());
            auto *window = session.open(size, {{"openScreen", "insights"}});
            if (!window)
                return 1;
            QObject *page = session.find("insightsPage");
            QObject *screen = page->property("screen").value<QObject *>();
            const QString width = QStringLiteral("-%1").arg(size.width());
            wait(900);
            session.shoot("insights-month" + width);
            screen->setProperty("yearly", true);
            wait(700);
            session.shoot("insights-year" + width);
            // Goes back to the month before the search opens, undoing the switch made for the
            // year's shot.
            screen->setProperty("yearly", false);
            QMetaObject::invokeMethod(window, "openSearch");
            wait(400);
            session.find("searchPanelField")->setProperty("text", QStringLiteral("milk"));
            wait(700);
            session.shoot("insights-search" + width);
        }
    }
    return 0;
}
