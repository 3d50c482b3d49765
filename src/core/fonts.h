#pragma once

#include <QString>

#include <functional>
#include <vector>

// The typefaces the screens and the reports draw with. Debian ships all but one of them (Roboto,
// Play, Noto Naskh Arabic, Noto Nastaliq Urdu), and they are looked up by family through the
// system's fonts; only the brand's Cookie, which no Debian package holds, is embedded.
namespace Fonts {

struct SystemFont {
    QString family;
    QString debianPackage; // the package that ships it, for the line that says it is missing
};
const std::vector<SystemFont> &systemFonts();

// Whether the system has `family` (fontconfig, through Qt's font database).
bool installed(const QString &family);
// Tests decide which families count as installed; an empty function restores the real lookup.
void setInstalledCheck(std::function<bool(const QString &)> check);

// The line for a missing system font: which family and which package brings it.
QString missingLine(const SystemFont &font);

// Registers the embedded fonts and writes one console line per system font that is missing. Needs
// a GUI application; call before the first text is drawn.
void load();

} // namespace Fonts
