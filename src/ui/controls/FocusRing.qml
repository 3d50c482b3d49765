import QtQuick
import Tallovan

// The keyboard focus drawn around a control: a ring in the colour that stands out on what the
// control sits on (on the brand band `focus`, elsewhere `accent`). The control binds `visible` to
// its `visualFocus` (keyboard focus only).
Rectangle {
    objectName: "focusRing"
    property bool brandBand: false
    property real inset: 2

    anchors.fill: parent
    anchors.margins: inset
    visible: false
    color: "transparent"
    radius: 6
    border.width: 2
    border.color: brandBand ? AppPalette.focus : AppPalette.accent
}
