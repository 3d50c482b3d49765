/*
 * Registers the fonts embedded in the program's resources, then goes through a fixed list of
 * system families and writes a console line for each one that is absent. load() asks through
 * installed(), so a check set by setInstalledCheck() also decides what load() reports.
 */
#include "core/fonts.h"

#include "core/console.h"

#include <QDir>
#include <QDirIterator>
#include <QFontDatabase>

namespace Fonts {

namespace {
// An empty function here means that the real lookup applies.
std::function<bool(const QString &)> &installedCheck()
{
    static std::function<bool(const QString &)> check;
    return check;
}
} // namespace

const std::vector<SystemFont> &systemFonts()
{
    static const std::vector<SystemFont> fonts{
        {QStringLiteral("Roboto"), QStringLiteral("fonts-roboto-unhinted")},
        {QStringLiteral("Play"), QStringLiteral("fonts-play")},
        {QStringLiteral("Noto Naskh Arabic"), QStringLiteral("fonts-noto-core")},
        {QStringLiteral("Noto Nastaliq Urdu"), QStringLiteral("fonts-noto-core")},
    };
    return fonts;
}

bool installed(const QString &family)
{
    if (installedCheck())
        return installedCheck()(family);
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

void setInstalledCheck(std::function<bool(const QString &)> check)
{
    installedCheck() = std::move(check);
}

QString missingLine(const SystemFont &font)
{
    return QStringLiteral("Font not found: %1 (Debian package %2); another font is drawn in its place")
        .arg(font.family, font.debianPackage);
}

void load()
{
    QDirIterator it(QStringLiteral(":/assets/fonts"), QDir::Files);
    while (it.hasNext())
        QFontDatabase::addApplicationFont(it.next());
    // Runs after the embedded fonts are registered, so the real lookup counts those as present
    // too.
    for (const SystemFont &font : systemFonts())
        if (!installed(font.family))
            Console::line(missingLine(font));
}

} // namespace Fonts
