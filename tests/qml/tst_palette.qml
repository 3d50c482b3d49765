import QtQuick
import QtTest
import Tallovan

// Each text colour of the palette on each colour it is drawn on reaches 4.5:1 in both themes.
// Translucent text is laid over its background first.
TestCase {
    name: "AppPalette"

    // [text role, background role]
    readonly property var pairs: [
        ["onBrand", "brand"], ["onBrandMuted", "brand"],
        ["onBackground", "background"], ["onBackground", "card"], ["onSurface", "surface"],
        ["onSurface", "highlight"],
        ["muted", "background"], ["muted", "card"], ["muted", "surface"],
        ["accent", "card"], ["accent", "surface"], ["onAccent", "accent"],
        ["onBadge", "badge"], ["cardAction", "card"],
        ["price", "card"], ["credit", "card"], ["debit", "card"], ["tick", "card"], ["cross", "card"],
        ["credit", "background"], ["debit", "background"], ["info", "card"],
        ["onDanger", "danger"], ["error", "surface"], ["error", "background"],
        ["onMessage", "message"], ["onMessageBrand", "messageBrand"], ["welcome", "background"],
        ["creditOnBrand", "brand"], ["debitOnBrand", "brand"], ["onFill", "creditFill"], ["onFill", "debitFill"],
        ["onBrand", "creditFill"], ["onBrand", "debitFill"],
        ["onHeader", "headerStart"], ["onHeader", "headerEnd"], ["onWarning", "warning"]
    ]
    // [focus ring role, what it is drawn on]: a ring needs 3:1 against its surroundings.
    readonly property var rings: [
        ["focus", "brand"], ["accent", "background"], ["accent", "surface"], ["accent", "card"],
        ["accent", "highlight"]
    ]

    function linear(channel) {
        return channel <= 0.03928 ? channel / 12.92 : Math.pow((channel + 0.055) / 1.055, 2.4)
    }
    function luminance(c) {
        return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b)
    }
    function over(fg, bg) {
        return Qt.rgba(fg.r * fg.a + bg.r * (1 - fg.a), fg.g * fg.a + bg.g * (1 - fg.a),
                       fg.b * fg.a + bg.b * (1 - fg.a), 1)
    }
    function contrast(a, b) {
        const la = luminance(a), lb = luminance(b)
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
    }

    function cleanup() {
        AppPalette.dark = false
    }

    function test_textContrast_data() {
        return [{tag: "light", dark: false}, {tag: "dark", dark: true}]
    }
    function test_textContrast(data) {
        AppPalette.dark = data.dark
        const failures = []
        for (const [text, back] of pairs) {
            const ratio = contrast(over(AppPalette[text], AppPalette[back]), AppPalette[back])
            if (ratio < 4.5)
                failures.push(text + " on " + back + ": " + ratio.toFixed(2))
        }
        for (const [ring, back] of rings) {
            const ratio = contrast(AppPalette[ring], AppPalette[back])
            if (ratio < 3)
                failures.push("ring " + ring + " on " + back + ": " + ratio.toFixed(2))
        }
        compare(failures, [])
        compare(AppPalette.brand, Qt.color("#0E0D65"))
    }

    // The contrast formula itself, on known pairs.
    function test_contrastFormula() {
        fuzzyCompare(contrast(Qt.color("black"), Qt.color("white")), 21, 0.01)
        fuzzyCompare(contrast(Qt.color("#777777"), Qt.color("white")), 4.48, 0.01)
    }
}
