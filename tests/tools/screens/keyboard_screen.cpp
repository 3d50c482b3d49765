// The keyboard focus drawn: a card's button on the main screen scrolled into view, a row's button
// on the edit page, a sheet's row and a theme entry of the drawer, at 400 and 1600 pixels wide.
#include "../screenshot_support.h"
#include "core/formatting.h"
#include "core/json.h"
#include "core/records.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QQuickItem>

namespace {

void seed(const QString &dataDir)
{
    const QStringList names{"Tea", "Bread", "Bus fare", "Groceries", "Lunch", "Milk"};
    const QDate today = QDate::currentDate();
    QDir().mkpath(dataDir + "/entries");
    for (int n = 0; n < 6; ++n) {
        const QString key = Formatting::date(today.addDays(-2 * n), Formatting::DateKey);
        std::vector<Records::DailyItem> items;
        for (int i = 0; i < 2 + n % 3; ++i)
            items.push_back({names[(n + i) % names.size()], 40 + 35 * ((n * 3 + i) % 9),
                             QStringLiteral("09:%1 AM").arg(i * 7, 2, 10, QLatin1Char('0'))});
        QFile f(dataDir + "/entries/" + key + ".json");
        f.open(QIODevice::WriteOnly);
        f.write(documentText(Records::dailyEntryDocument(key, items)));
    }
    QDir().mkpath(dataDir + "/sheets");
    QFile sheet(dataDir + "/sheets/Default.json");
    sheet.open(QIODevice::WriteOnly);
    sheet.write(R"({"sheetName": "Default", "items": [
  {"name": "Basmati Rice 5 kg", "price": 640, "date": "2025-03-05T14:30:00.000", "status": "tick"},
  {"name": "Sunflower Oil", "price": 245.5, "date": "2025-03-04T10:00:00.000", "status": "cross"},
  {"name": "Green Tea", "price": 1250, "date": "2025-03-03T09:00:00.000", "status": "normal"}]})");
}

void focus(QObject *item)
{
    if (auto *quickItem = qobject_cast<QQuickItem *>(item))
        quickItem->forceActiveFocus(Qt::TabFocusReason);
}

void press(QQuickWindow *window, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &up);
    Screenshots::wait(150);
}

} // namespace

int Screenshots::shootKeyboard(const Options &options)
{
    const QList<int> widths = options.width ? QList<int>{*options.width} : QList<int>{400, 1600};
    for (const int width : widths) {
        for (const bool dark : {false, true}) {
            Session session(options, dark);
            seed(session.dataDir());
            auto *window = session.open(QSize(width, options.height.value_or(720)));
            if (!window)
                return 1;
            const QString size = QString::number(width);
            QObject *page = session.find("tallovanPage");
            // The fourth card's first button, reached from the tab by Page Down: the list has scrolled
            // to it, clear of the + button.
            // From the screen: the drawer button, the search button, the All tab, then card by card.
            focus(page);
            for (const int key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_PageDown, Qt::Key_PageDown,
                                  Qt::Key_PageDown, Qt::Key_PageDown})
                press(window, key);
            wait(500);
            session.shoot("keyboard-main-" + size);

            QMetaObject::invokeMethod(session.find("drawer"), "open");
            wait(900);
            focus(session.find("darkModeEntry"));
            wait(300);
            session.shoot("keyboard-drawer-" + size);
            QMetaObject::invokeMethod(session.find("drawer"), "closeNow");
            wait(500);

            const QString today = Formatting::date(QDate::currentDate(), Formatting::DateKey);
            QMetaObject::invokeMethod(page, "openEditPage", Q_ARG(QVariant, today));
            wait(900);
            // Tab from the page: the back arrow, the first row's edit and delete buttons.
            focus(session.find("editItemsPage"));
            for (int i = 0; i < 3; ++i)
                press(window, Qt::Key_Tab);
            wait(300);
            session.shoot("keyboard-edit-" + size);
            press(window, Qt::Key_Escape);
            wait(900);

            QMetaObject::invokeMethod(page, "openSheets");
            wait(1200);
            focus(session.find("sheetRows"));
            wait(300);
            session.shoot("keyboard-sheets-" + size);
        }
    }
    return 0;
}
