import QtQuick
import QtQuick.Controls.Material

// The background of our dialogs: Material's elevated one vanishes under the software renderer.
Rectangle {
    radius: 8
    color: Material.dialogColor
    border.color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
}
