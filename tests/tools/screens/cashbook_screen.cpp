// The cash book: a month of seeded transactions, with its running balance, the add dialog, the view
// picker and an empty month.
#include "../screenshot_support.h"
#include "core/json.h"
#include "core/records.h"

#include <QDir>
#include <QFile>

namespace {

// Writes the whole book as one file, cashbook/main.json, with dates counted back from today so
// that the rows fall in the current month whenever the tool runs.
void seed(const QString &dataDir)
{
    struct Row {
        int daysAgo, hour, minute;
        const char *remark;
        double amount;
        const char *type;
    };
    const Row rows[] = {{0, 18, 40, "Groceries", 2350, "debit"},          {0, 9, 15, "Salary", 85000, "credit"},
                        {1, 20, 5, "Electricity bill", 6120, "debit"},    {2, 13, 30, "Cash Out", 1500, "debit"},
                        {3, 11, 0, "Freelance work", 12500, "credit"},    {4, 8, 45, "Fuel", 4000, "debit"},
                        {5, 19, 20, "Dinner with family", 3275, "debit"}, {6, 10, 10, "Cash In", 5000, "credit"}};
    Json entries = Json::array();
    const QDate today = QDate::currentDate();
    for (const Row &r : rows) {
        QDate day = today.addDays(-r.daysAgo);
        // On 2 March, three days ago is 27 February, so that row moves to 1 March and keeps its
        // own time, 11:00. Moved rows share one day, so the list is then no longer strictly newest
        // first.
        if (day.month() != today.month()) // keep the month filled early in a month too
            day = QDate(today.year(), today.month(), 1);
        entries.push_back(
            Json{{"date", Records::LocalDateTime{QDateTime(day, QTime(r.hour, r.minute)), 0}.toIsoText().toStdString()},
                 {"remark", r.remark},
                 {"amount", r.amount},
                 {"type", r.type}});
    }
    // QFile creates the file but not its folder, so the folder has to come first.
    QDir().mkpath(dataDir + "/cashbook");
    QFile f(dataDir + "/cashbook/main.json");
    f.open(QIODevice::WriteOnly);
    f.write(documentText(Json{{"entries", entries}}));
}

} // namespace

int Screenshots::shootCashbook(const Options &options)
{
    // A size from the command line names the files too (cashbook-month-600-light.png).
    const bool sized = options.width && options.height;
    // Width and height count only as a pair: 600 by 800 gives the suffix "-600", while a width
    // alone leaves 1000 by 720 and no suffix.
    const int width = sized ? *options.width : 1000;
    const int height = sized ? *options.height : 720;
    const QString size = sized ? QStringLiteral("-%1").arg(width) : QString();
    for (const bool dark : {false, true}) {
        Session session(options, dark);
        // Seeded before the window opens, so that the book is on disk by the time the screen
        // loads.
        seed(session.dataDir());
        auto *window = session.open(QSize(width, height), {{"openScreen", "cashbook"}});
        if (!window)
            return 1;
        QObject *page = session.find("creditDebitPage");
        QObject *screen = page->property("screen").value<QObject *>();
        // The wait comes before the picture, giving the change just made time to be drawn.
        auto shoot = [&](const QString &name) {
            wait(700);
            session.shoot(name + size);
        };
        shoot("cashbook-month");
        screen->setProperty("showRunningBalance", true);
        shoot("cashbook-running-balance");
        // Switched back so that the later pictures show the book without the balance.
        screen->setProperty("showRunningBalance", false);
        // An untyped QML parameter is a QVariant to invokeMethod, which would not match a plain
        // QString argument.
        QMetaObject::invokeMethod(page, "openAdd", Q_ARG(QVariant, QVariant(QStringLiteral("debit"))));
        shoot("cashbook-add-dialog");
        QMetaObject::invokeMethod(session.find("cashDialog"), "close");
        wait(400);
        QMetaObject::invokeMethod(session.find("viewPicker"), "open");
        shoot("cashbook-view-picker");
        QMetaObject::invokeMethod(session.find("viewPicker"), "close");
        // Seeded rows are dated no later than today, so a step forward leaves them behind. The
        // wait in shoot also covers the picker's closing.
        QMetaObject::invokeMethod(screen, "nextDate");
        shoot("cashbook-empty");
    }
    return 0;
}
