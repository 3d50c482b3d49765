/*
 * Holds one colour table per theme and the switch between them. The getters choose a table through
 * roles() on each read, so a theme change copies no colours: it flips one flag and sends one
 * signal, upon which bindings read again. Colours are written as 0xAARRGGBB.
 */
#include "ui/controls/palette.h"

namespace {
constexpr QRgb Navy = 0xFF0E0D65; // the brand colour of headers, reports and totals
constexpr QRgb White = 0xFFFFFFFF;

// Keeps the top byte as alpha, which QColor's constructor from a QRgb ignores; with that, dim and
// shadow would turn solid. For example, 0x73000000 is black at alpha 115 of 255, about 45 %.
QColor c(QRgb argb)
{
    return QColor::fromRgba(argb);
}
} // namespace

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. The entries must follow the order in which Roles declares them. A role left out
// still compiles but holds an invalid colour, so a new role needs an entry here and in
// darkRoles().
const AppPalette::Roles &AppPalette::light()
{
    static const Roles roles{
        .brand = c(Navy),
        .onBrand = c(White),
        .onBrandMuted = c(0xFFC9C9E4),
        .background = c(White),
        .onBackground = c(0xFF000000),
        .surface = c(White),
        .onSurface = c(0xFF000000),
        .card = c(White),
        .border = c(0xFFD9D9E6),
        .muted = c(0xFF5B5B6E),
        .accent = c(Navy),
        .onAccent = c(White),
        .badge = c(0xFFE6E6F4),
        .onBadge = c(Navy),
        .highlight = c(0xFFE6E6F4),
        .cardAction = c(0xCC0E0D65),
        .price = c(0xFF1B7A36),
        .credit = c(0xFF1B7A36),
        .debit = c(0xFFC62828),
        .tick = c(0xFF1B7A36),
        .cross = c(0xFFC62828),
        .info = c(0xFF1B5FBF),
        .danger = c(0xFFC62828),
        .onDanger = c(White),
        .error = c(0xFFC62828),
        .message = c(0xFF2B2A35),
        .onMessage = c(White),
        .messageBrand = c(Navy),
        .onMessageBrand = c(White),
        .warning = c(0xFFFFE08A),
        .onWarning = c(0xFF3D2E00),
        .welcome = c(0xFF1565C0),
        .focus = c(0xFF90CAF9),
        .dim = c(0x73000000),
        .scrim = c(0x99000000),
        .shadow = c(0x40000000),
        .spotlight = c(White),
        .creditOnBrand = c(0xFF86D39A),
        .debitOnBrand = c(0xFFF4A3A3),
        .creditFill = c(0xFF1B7A36),
        .debitFill = c(0xFFC62828),
        .onFill = c(White),
        .headerStart = c(0xFF1A237E),
        .headerEnd = c(0xFF3F51B5),
        .onHeader = c(White),
        .headerChip = c(0x33FFFFFF),
        .dotInactive = c(0xFFD0D0D8),
        .panel = c(0xFFF1F1F9),
        .accountTop = c(Navy),
        .accountBottom = c(0xFF2B2A8C),
        .dangerDeep = c(0xFFB71C1C),
        .previewGround = c(0xFFF5F5F7),
    };
    return roles;
}

// The brand band stays navy in this theme, so the colours drawn on it equal those of light().
// Accent swaps instead: a pale fill with navy text, where light() has navy with white. Change a
// fill together with its "on" colour, or their contrast is lost.
const AppPalette::Roles &AppPalette::darkRoles()
{
    static const Roles roles{
        .brand = c(Navy),
        .onBrand = c(White),
        .onBrandMuted = c(0xFFC9C9E4),
        .background = c(0xFF121212),
        .onBackground = c(White),
        .surface = c(0xFF22212E),
        .onSurface = c(White),
        .card = c(0xFF1C1B26),
        .border = c(0xFF3A3950),
        .muted = c(0xFFA9A9BD),
        .accent = c(0xFFB7B6F4),
        .onAccent = c(Navy),
        .badge = c(0xFF34336E),
        .onBadge = c(White),
        .highlight = c(0xFF34336E),
        .cardAction = c(0xFFB7B6F4),
        .price = c(0xFF86D39A),
        .credit = c(0xFF86D39A),
        .debit = c(0xFFF4A3A3),
        .tick = c(0xFF86D39A),
        .cross = c(0xFFF4A3A3),
        .info = c(0xFF9CC3FF),
        .danger = c(0xFFB3261E),
        .onDanger = c(White),
        .error = c(0xFFF4A3A3),
        .message = c(0xFF2F2E45),
        .onMessage = c(White),
        .messageBrand = c(0xFF1F1E86),
        .onMessageBrand = c(White),
        .warning = c(0xFF5A4300),
        .onWarning = c(0xFFFFE8B0),
        .welcome = c(0xFFF28B82),
        .focus = c(White),
        .dim = c(0x99000000),
        .scrim = c(0xB3000000),
        .shadow = c(0x80000000),
        .spotlight = c(White),
        .creditOnBrand = c(0xFF86D39A),
        .debitOnBrand = c(0xFFF4A3A3),
        .creditFill = c(0xFF2E7D32),
        .debitFill = c(0xFFB3261E),
        .onFill = c(White),
        .headerStart = c(0xFF3A3A3A),
        .headerEnd = c(0xFF1E1E1E),
        .onHeader = c(White),
        .headerChip = c(0x33FFFFFF),
        .dotInactive = c(0xFF55546A),
        .panel = c(0xFF1C1B26),
        .accountTop = c(0xFF0B1026),
        .accountBottom = c(0xFF16204A),
        .dangerDeep = c(0xFFF28B82),
        .previewGround = c(0xFFF5F5F7),
    };
    return roles;
}

void AppPalette::setDark(bool dark)
{
    // Setting the current theme again must not make every bound colour be read anew.
    if (dark == m_dark)
        return;
    // The flag changes before the signal, because bindings call roles() while it is being sent and
    // would otherwise fetch the old colours.
    m_dark = dark;
    emit changed();
}
