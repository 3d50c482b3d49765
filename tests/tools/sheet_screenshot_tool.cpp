// Seeds a temporary data directory with two sheets, opens the sheet screen and saves screenshots:
// a wide window with items of each mark, a 400-pixel window, and an empty sheet, light and dark.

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

// Needed for a statically linked QML module, whose types could not be found at run time without
// it.
Q_IMPORT_QML_PLUGIN(TallovanPlugin)

namespace {

// Fills the sheets folder below `dir`, one file per sheet. It runs before the window is made, so
// the sheets are there when the screen first loads.
void seed(const QString &dir)
{
    QDir().mkpath(dir + "/sheets");
    // The text holds a bracket followed by a quote, in "Eggs (12)", so the raw string needs its
    // own delimiter to reach the end of the JSON.
    const char *items = R"json({"sheetName": "Groceries", "items": [
  {"name": "Basmati Rice 5 kg", "price": 640, "date": "2025-03-05T14:30:00.000", "status": "tick"},
  {"name": "Sunflower Oil", "price": 245.5, "date": "2025-03-04T10:00:00.000", "status": "cross"},
  {"name": "Green Tea", "price": 1250, "date": "2025-03-03T09:00:00.000", "status": "normal"},
  {"name": "دودھ", "price": 120, "date": "2025-03-02T09:00:00.000", "status": "normal"},
  {"name": "Eggs (12)", "price": 96, "date": "2025-03-01T09:00:00.000", "status": "tick"}]})json";
    // Name and text are both plain character pointers, so the file gets the bytes of the literal
    // up to its terminating null.
    for (const auto &[name, text] :
         {std::pair{"Groceries", items}, std::pair{"Default", R"({"sheetName": "Default", "items": []})"},
          std::pair{"Trip", R"({"sheetName": "Trip", "items": []})"}}) {
        QFile f(dir + "/sheets/" + name + ".json");
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // The Material style reads this when it loads, so it is set ahead of everything else.
    qputenv("QT_QUICK_CONTROLS_MATERIAL_VARIANT", "Dense");
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    // Saving an image does not create folders, so this one has to exist before the run.
    const QString out = QString::fromLocal8Bit(argv[1]);
    Screenshots::setUpLook();

    for (const bool dark : {false, true}) {
        // Declared before the engine and so destroyed after it: the application is gone by the
        // time its folders are removed. Each theme starts again from freshly seeded sheets.
        QTemporaryDir data, config;
        seed(data.path());
        Screenshots::useLocations(data, config, dark);

        QQmlApplicationEngine engine;
        auto *window = Screenshots::openApp(engine, QSize(1000, 720), {{"openScreen", "sheets"}});
        if (!window)
            return 1;
        Screenshots::wait(2500);
        QObject *page = window->findChild<QObject *>("sheetManagerPage");
        if (!page)
            return 1;
        // The sheet is selected on the state object held by the page, not on the page itself.
        QObject *state = page->property("screen").value<QObject *>();
        const QString theme = dark ? "dark" : "light";
        QMetaObject::invokeMethod(state, "selectSheet", Q_ARG(QString, "Groceries"));
        // The wait runs the event loop, without which the new sheet would not be drawn before the
        // grab.
        Screenshots::wait(600);
        window->grabWindow().save(out + QStringLiteral("/sheets-%1.png").arg(theme));
        // A larger minimum width could stop the resize to 400, so it is lowered first. It stays at
        // 400 until this theme's window is gone.
        window->setMinimumWidth(400);
        window->resize(400, 760);
        Screenshots::wait(900);
        window->grabWindow().save(out + QStringLiteral("/sheets-narrow-%1.png").arg(theme));
        // The empty sheet is shot at the wide size again, and the wait after the selection serves
        // both changes.
        window->resize(1000, 720);
        QMetaObject::invokeMethod(state, "selectSheet", Q_ARG(QString, "Trip"));
        Screenshots::wait(900);
        window->grabWindow().save(out + QStringLiteral("/sheets-empty-%1.png").arg(theme));
    }
    return 0;
}
