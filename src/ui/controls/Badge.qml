import QtQuick
import QtQuick.Controls
import Tallovan

// The item-count badge of a card's header ("3 items"), the same on the main screen and the edit page.
Rectangle {
    id: badge

    property alias text: label.text

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6
    radius: height / 2
    color: AppPalette.badge

    Label {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        font.pixelSize: 12
        font.bold: true
        color: AppPalette.onBadge
    }
}
