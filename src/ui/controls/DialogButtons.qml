import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallovan

// The buttons of every dialog, in one order: Cancel at the left, the confirming button at the right.
// Return confirms, unless Cancel has the focus or the confirmation is destructive: then Return
// cancels, so that only a click (or Space on the focused button) does what cannot be undone. On the
// third button, when there is one, Return chooses it.
Control {
    id: buttons

    property string cancelText: "Cancel"
    property string confirmText: "OK"
    property bool destructive: false
    property string cancelName
    property string confirmName
    // A third choice at the far left (the budget's "Off"); none while empty.
    property string otherText
    property string otherName
    // The confirming button's colours (the cash book's green and red "Save Entry").
    property color confirmFill: destructive ? AppPalette.danger : AppPalette.accent
    property color confirmInk: destructive ? AppPalette.onDanger : AppPalette.onAccent
    readonly property alias cancelButton: cancel
    readonly property alias confirmButton: confirm

    signal cancelled()
    signal confirmed()
    signal otherChosen()

    padding: 16
    topPadding: 8

    function answerReturn() {
        if (buttons.destructive || cancel.activeFocus)
            buttons.cancelled()
        else if (other.activeFocus)
            buttons.otherChosen()
        else
            buttons.confirmed()
    }
    Keys.onReturnPressed: buttons.answerReturn()
    Keys.onEnterPressed: buttons.answerReturn()

    component DialogButton: Button {
        id: button
        property color fill: "transparent"
        property color ink: AppPalette.accent
        implicitHeight: 40
        leftPadding: 16
        rightPadding: 16
        background: Rectangle {
            implicitWidth: 72
            radius: 4
            color: button.fill
            border.width: button.visualFocus ? 2 : 0
            border.color: button.fill.a > 0 ? AppPalette.focus : AppPalette.accent
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: button.ink
                opacity: button.pressed ? 0.2 : button.hovered ? 0.1 : 0
            }
        }
        contentItem: Label {
            textFormat: Text.PlainText
            text: button.text
            font: button.font
            color: button.ink
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    contentItem: RowLayout {
        spacing: 8
        DialogButton {
            id: other
            objectName: buttons.otherName
            visible: buttons.otherText !== ""
            text: buttons.otherText
            onClicked: buttons.otherChosen()
        }
        Item {
            Layout.fillWidth: true
        }
        DialogButton {
            id: cancel
            objectName: buttons.cancelName
            text: buttons.cancelText
            onClicked: buttons.cancelled()
        }
        DialogButton {
            id: confirm
            objectName: buttons.confirmName
            text: buttons.confirmText
            fill: buttons.confirmFill
            ink: buttons.confirmInk
            onClicked: buttons.confirmed()
        }
    }
}
