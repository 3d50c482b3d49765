import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallovan

// A small outlined button with an icon and a caption.
AbstractButton {
    id: button

    property string iconName
    property color tint: AppPalette.cardAction

    padding: 6
    leftPadding: 10
    rightPadding: 10
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    // Named also while disabled (the implicit name is dropped then, and the description says why).
    Accessible.name: text
    // Return presses it as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    // Dimmed while disabled, so an action that is off looks off.
    opacity: enabled ? 1 : 0.45

    background: Rectangle {
        radius: 6
        color: button.hovered || button.visualFocus ? Qt.rgba(button.tint.r, button.tint.g, button.tint.b, 0.12)
                                                    : "transparent"
        border.width: button.visualFocus ? 2 : 1
        border.color: button.tint
    }
    contentItem: RowLayout {
        spacing: 4
        AppIcon { name: button.iconName; color: button.tint; size: 16 }
        Label {
            textFormat: Text.PlainText
            text: button.text
            color: button.tint
            font.pixelSize: 12
            font.bold: true
        }
    }
}
