import QtQuick
import QtQuick.Controls
import Tallovan

// The keyboard focus of the whole window, drawn once: a ring put on whichever control has the focus
// from the keyboard (`visualFocus`), so no control can be left without one. It stands just outside
// the control, on what the control sits on, where its colour is chosen to stand out: `focus` on
// the brand band (any ancestor that declares `focusOnBrand: true`), `accent` elsewhere. Rows that
// fill their list (drawer entries, tabs) get it just inside their own edge instead. A control
// that draws a ring of its own is left to it.
Rectangle {
    id: ring
    objectName: "focusRing"

    property Window window
    readonly property Item focusItem: window ? window.activeFocusItem : null
    readonly property var focusObject: focusItem
    // Set by hand, not bound: being put on the control changes the control's children.
    property Item target: null
    function update() {
        // Only controls say whether their focus came from the keys (`visualFocus`); any other item
        // is left alone.
        const control = focusObject
        target = control && control.visualFocus === true && !(control instanceof Pane) && !drawsOwnRing(control) ? control : null
    }
    onFocusItemChanged: update()
    Connections {
        target: ring.focusItem
        ignoreUnknownSignals: true
        function onVisualFocusChanged() { ring.update() }
    }
    // Inside for rows, and for controls that touch the edge of what holds them (a ring outside
    // would be cut off there).
    readonly property bool inside: target !== null
                                   && (target instanceof ItemDelegate || target instanceof TabButton
                                       || target.x < 3 || target.y < 3
                                       || target.width >= (target.parent ? target.parent.width : 0) - 6
                                       || target.height >= (target.parent ? target.parent.height : 0) - 6)
    readonly property real outset: inside ? -2 : 3
    readonly property bool round: target !== null && target instanceof RoundButton

    function drawsOwnRing(item) {
        const places = [item, item.background]
        for (const place of places) {
            if (!place)
                continue
            for (let i = 0; i < place.children.length; ++i) {
                if (place.children[i] !== ring && place.children[i].objectName === "focusRing")
                    return true
            }
        }
        return false
    }
    function onBrand(item) {
        for (let p = item.parent; p; p = p.parent) {
            if (p.focusOnBrand !== undefined)
                return p.focusOnBrand === true
        }
        return false
    }

    parent: target
    visible: target !== null
    z: 1000
    x: -outset
    y: -outset
    width: target ? target.width + 2 * outset : 0
    height: target ? target.height + 2 * outset : 0
    radius: round ? width / 2 : 6
    color: "transparent"
    border.width: 2
    border.color: target !== null && onBrand(target) ? AppPalette.focus : AppPalette.accent
}
