// Seeds a temporary data directory with a month of cash-book transactions, opens the cash book and
// saves screenshots of the filled month, the empty state, the add dialog and the view picker, in
// the light and the dark theme. Usage: cashbook_screenshot_tool OUTPUT_DIR [WIDTH HEIGHT]
#include "core/console.h"
#include "core/formatting.h"
#include "core/json.h"
#include "core/records.h"
#include "screenshot_support.h"
#include "services/preferences.h"
#include "services/windows_file_storage.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

// Each theme gets its own temporary folders, a newly seeded cash book and a new engine, so nothing
// carries over from the light run to the dark one. The book is written before the window opens,
// and the page is then driven through objects found by name, with a wait before each picture. The
// step to the next date comes last because the earlier pictures need the seeded entries. The exit
// code is 2 without an output folder and 1 when no window opens.
Q_IMPORT_QML_PLUGIN(TallovanPlugin)

namespace {

void seed(const QString &dataDir)
{
    // Amounts are all positive; the type alone tells money in from money out.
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
        // On 3 May, five days ago is 28 April, so that row moves to 1 May and keeps its time of
        // day.
        if (day.month() != today.month()) // keep the month filled early in a month too
            day = QDate(today.year(), today.month(), 1);
        entries.push_back(
            Json{{"date", Records::LocalDateTime{QDateTime(day, QTime(r.hour, r.minute)), 0}.toIsoText().toStdString()},
                 {"remark", r.remark},
                 {"amount", r.amount},
                 {"type", r.type}});
    }
    // QFile creates no folders, so this one has to exist before the open.
    QDir().mkpath(dataDir + "/cashbook");
    QFile f(dataDir + "/cashbook/main.json");
    f.open(QIODevice::WriteOnly);
    // The file is flushed and closed when f goes out of scope, so it is complete before the
    // application starts reading.
    f.write(documentText(Json{{"entries", entries}}));
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QUICK_CONTROLS_MATERIAL_VARIANT", "Dense");
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    // Width and height count only as a pair: with a single number argc is 3 and both defaults
    // stay.
    const int width = argc > 3 ? atoi(argv[2]) : 1000;
    const int height = argc > 3 ? atoi(argv[3]) : 720;
    Screenshots::setUpLook();

    for (const bool dark : {false, true}) {
        // Declared before the engine, so they are destroyed after it and the folders outlast the
        // running page.
        QTemporaryDir data, config;
        seed(data.path());
        Screenshots::useLocations(data, config, dark);

        QQmlApplicationEngine engine;
        auto *window = Screenshots::openApp(engine, QSize(width, height), {{"openScreen", "cashbook"}});
        if (!window)
            return 1;
        Screenshots::wait(2500);
        QObject *page = window->findChild<QObject *>("creditDebitPage");
        QObject *screen = page->property("screen").value<QObject *>();
        // With the size 600 800 the light month is saved as cashbook-month-600-light.png, without
        // a size as cashbook-month-light.png.
        const QString suffix = (argc > 3 ? QStringLiteral("-%1").arg(width) : QString()) + (dark ? "-dark" : "-light");
        auto shoot = [&](const QString &name) {
            Screenshots::wait(700);
            window->grabWindow().save(out + "/" + name + suffix + ".png");
        };
        shoot("cashbook-month");
        // An untyped parameter of a QML function is a QVariant, and invokeMethod needs the
        // argument type to match, hence the wrapped string.
        QMetaObject::invokeMethod(page, "openAdd", Q_ARG(QVariant, QVariant(QStringLiteral("debit"))));
        shoot("cashbook-add-dialog");
        QMetaObject::invokeMethod(window->findChild<QObject *>("cashDialog"), "close");
        // Gives the dialog time to disappear before the picker opens over the page.
        Screenshots::wait(400);
        QMetaObject::invokeMethod(window->findChild<QObject *>("viewPicker"), "open");
        shoot("cashbook-view-picker");
        QMetaObject::invokeMethod(window->findChild<QObject *>("viewPicker"), "close");
        QMetaObject::invokeMethod(screen, "nextDate");
        shoot("cashbook-empty");
    }
    return 0;
}
