// The sheet screen: two seeded sheets and an empty one; items of each mark in a wide window and in a
// 400-pixel one, and the empty sheet.
#include "../screenshot_support.h"

#include <QDir>
#include <QFile>

namespace {

// Writes one JSON file per sheet, each named after the sheetName inside it. selectSheet is later
// given the same names.
void seed(const QString &dir)
{
    QDir().mkpath(dir + "/sheets");
    // The json delimiter is needed: "Eggs (12)" contains a closing bracket followed by a quote,
    // which would end a plain raw string there.
    const char *items = R"json({"sheetName": "Groceries", "items": [
  {"name": "Basmati Rice 5 kg", "price": 640, "date": "2025-03-05T14:30:00.000", "status": "tick"},
  {"name": "Sunflower Oil", "price": 245.5, "date": "2025-03-04T10:00:00.000", "status": "cross"},
  {"name": "Green Tea", "price": 1250, "date": "2025-03-03T09:00:00.000", "status": "normal"},
  {"name": "دودھ", "price": 120, "date": "2025-03-02T09:00:00.000", "status": "normal"},
  {"name": "Eggs (12)", "price": 96, "date": "2025-03-01T09:00:00.000", "status": "tick"}]})json";
    // Each pair is deduced as two const char pointers, which lets the three share one list. The
    // write below then stops at the terminating null.
    for (const auto &[name, text] :
         {std::pair{"Groceries", items}, std::pair{"Default", R"({"sheetName": "Default", "items": []})"},
          std::pair{"Trip", R"({"sheetName": "Trip", "items": []})"}}) {
        QFile f(dir + "/sheets/" + name + ".json");
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
}

} // namespace

int Screenshots::shootSheets(const Options &options)
{
    for (const bool dark : {false, true}) {
        Session session(options, dark);
        seed(session.dataDir());
        auto *window = session.open(QSize(1000, 720), {{"openScreen", "sheets"}});
        if (!window)
            return 1;
        QObject *page = session.find("sheetManagerPage");
        if (!page)
            return 1;
        QObject *state = page->property("screen").value<QObject *>();
        QMetaObject::invokeMethod(state, "selectSheet", Q_ARG(QString, "Groceries"));
        wait(600);
        session.shoot("sheets");
        // The minimum is lowered first, since a larger one could keep the window from shrinking to
        // 400 pixels.
        window->setMinimumWidth(400);
        window->resize(400, 760);
        wait(900);
        session.shoot("sheets-narrow");
        // Back to the wide size before the sheet changes, so one wait covers both the new layout
        // and the new sheet.
        window->resize(1000, 720);
        QMetaObject::invokeMethod(state, "selectSheet", Q_ARG(QString, "Trip"));
        wait(900);
        session.shoot("sheets-empty");
    }
    return 0;
}
