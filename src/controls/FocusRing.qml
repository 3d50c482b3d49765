import QtQuick
import Tallovan

// The keyboard focus drawn around a control: a ring in the colour that stands out on what the
// control sits on (on the brand band `focus`, elsewhere `accent`). Shown only for keyboard focus.
Rectangle {
    objectName: "focusRing"
    property Item control: parent
    property bool onBrand: false
    property real inset: 2

    anchors.fill: parent
    anchors.margins: inset
    visible: control && control.visualFocus === true
    color: "transparent"
    radius: 6
    border.width: 2
    border.color: onBrand ? AppPalette.focus : AppPalette.accent
}
