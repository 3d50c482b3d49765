// Screenshots of one screen for the documentation, light and dark, from seeded temporary data and
// config folders (scripts/screenshots). Usage: screenshot_tool SCREEN OUTPUT_DIR [WIDTH [HEIGHT]]
#include "core/console.h"
#include "core/fonts.h"
#include "screenshot_support.h"

#include <QApplication>
#include <QFont>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>

#include <cstdio>

// The QML module is linked in statically, so its plugin has to be imported by name; without this
// the engine would not find the module's types at run time.
Q_IMPORT_QML_PLUGIN(TallovanPlugin)

namespace {

// One row of the command line's table: `name` is matched exactly against SCREEN, `shots` is only
// help text, and `shoot` does the work and gives the process its exit code.
struct Screen {
    const char *name;
    const char *shots;
    int (*shoot)(const Screenshots::Options &);
};

const Screen Screens[] = {
    {"main", "the three tabs, the add dialog, Clear Data and the edit page (WIDTH: 1000)", Screenshots::shootMain},
    {"cashbook", "a month, the add dialog, the view picker and an empty month (WIDTH HEIGHT: 1000 720)",
     Screenshots::shootCashbook},
    {"account", "the login screen in both modes, the profile and Delete Account", Screenshots::shootAccount},
    {"sheets", "items of each mark, a 400-pixel window and an empty sheet", Screenshots::shootSheets},
    {"shell", "the splash screen, the introduction and the drawer, signed out and in", Screenshots::shootShell},
    {"import_export", "a spreadsheet's CSV file and a bank statement previewed (WIDTH: 900)",
     Screenshots::shootImportExport},
    {"restore", "the restore screen with three backups and a broken file", Screenshots::shootRestore},
    {"insights", "a month and a year, 1600 and 400 px wide, and the search (WIDTH HEIGHT: one size)",
     Screenshots::shootInsights},
    {"keyboard", "the keyboard focus drawn on the main screen, the drawer, the edit page and a sheet, 400 and 1600 px",
     Screenshots::shootKeyboard},
};

int usage()
{
    std::fputs("Usage: screenshot_tool SCREEN OUTPUT_DIR [WIDTH [HEIGHT]]\nScreens:\n", stderr);
    for (const Screen &screen : Screens)
        std::fprintf(stderr, "  %-14s %s\n", screen.name, screen.shots);
    // 2 tells a wrong command line apart from a failed shot, for which shootShell, for one,
    // returns 1.
    return 2;
}

// Three outcomes: no value when the argument is absent, 0 when it is not a whole number or is
// below 300, otherwise the number. So "299" and "wide" both give 0, which main turns into the
// usage text, while a missing WIDTH passes and leaves the screen its own size.
std::optional<int> number(int argc, char *argv[], int i)
{
    if (i >= argc)
        return std::nullopt;
    bool ok = false;
    const int n = QByteArray(argv[i]).toInt(&ok);
    return ok && n >= 300 ? std::optional<int>(n) : std::optional<int>(0);
}

} // namespace

int main(int argc, char *argv[])
{
    // The arguments are read before the application is made, so that the usage needs no display.
    if (argc < 3 || argc > 5)
        return usage();
    // Stays null for an unknown name, which is checked below together with the sizes.
    const Screen *screen = nullptr;
    for (const Screen &s : Screens)
        if (qstrcmp(argv[1], s.name) == 0)
            screen = &s;
    Screenshots::Options options{QString::fromLocal8Bit(argv[2]), number(argc, argv, 3), number(argc, argv, 4)};
    if (!screen || options.width == 0 || options.height == 0)
        return usage();

    // Set before any control is created, because the Material style reads the variant from the
    // environment when it loads.
    qputenv("QT_QUICK_CONTROLS_MATERIAL_VARIANT", "Dense");
    QApplication app(argc, argv);
    QQuickStyle::setStyle("Material");
    Fonts::load();
    QApplication::setFont(QFont("Roboto"));
    // Discards what the application writes to its console during the run.
    Console::setSink([](const QString &) {});
    return screen->shoot(options);
}
