/*
 * Loads the fonts with a stubbed installed check while the console is captured, then looks for the
 * embedded font and the real system fonts.
 */
#include "core/fonts.h"

#include "test_support.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

TEST(Fonts, CookieIsEmbeddedAndAMissingSystemFontIsNamedWithItsPackage)
{
    Fonts::setInstalledCheck([](const QString &family) { return family != QLatin1String("Play"); });
    ConsoleCapture console;
    Fonts::load();
    // Clears the stub, or the last loop would test its answers instead of the machine's.
    Fonts::setInstalledCheck({});
    EXPECT_EQ(console.lines,
              QStringList({"Font not found: Play (Debian package fonts-play); another font is drawn "
                           "in its place"}));
    EXPECT_TRUE(QFontDatabase::families().contains("Cookie"));
    // What scripts/setup installs, and the package depends on.
    for (const Fonts::SystemFont &font : Fonts::systemFonts())
        EXPECT_TRUE(Fonts::installed(font.family)) << font.family.toStdString();
}
