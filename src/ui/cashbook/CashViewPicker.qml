import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallovan

// Its delegates read ids from outside them, which Qt 6.4's qmllint reports as unqualified
// (6.4 has no "pragma ComponentBehavior: Bound").
// qmllint disable unqualified
// The cash book's view picker: a sheet rising from the bottom with the month, the year and all
// transactions.
Popup {
    id: viewPicker

    property CreditDebitPageState screen

    parent: Overlay.overlay
    width: parent ? Math.min(parent.width, 560) : 400
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    topPadding: 10
    bottomPadding: 16
    Overlay.modal: Rectangle {
        color: AppPalette.dim
    }
    background: Rectangle {
        color: AppPalette.surface
        radius: 16
        // Square at the bottom edge of the window.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }
    enter: Transition {
        NumberAnimation { property: "y"; from: viewPicker.parent ? viewPicker.parent.height : 0; duration: 180; easing.type: Easing.OutCubic }
    }
    onOpened: options.itemAt(viewPicker.screen.viewMode).forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 4
        Rectangle {
            objectName: "sheetHandle"
            implicitWidth: 40
            implicitHeight: 4
            radius: 2
            color: AppPalette.border
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            textFormat: Text.PlainText
            text: "Select View"
            font.bold: true
            font.pixelSize: 18
            color: AppPalette.onSurface
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            Layout.bottomMargin: 4
        }
        Repeater {
            id: options
            model: [{"text": "Monthly", "icon": "calendar_month"},
                    {"text": "Yearly", "icon": "calendar"},
                    {"text": "All Transactions", "icon": "all_inclusive"}]
            ItemDelegate {
                id: option
                required property int index
                required property var modelData
                readonly property bool current: viewPicker.screen.viewMode === index
                objectName: "viewOption" + index
                Layout.fillWidth: true
                leftPadding: 24
                rightPadding: 24
                Accessible.name: modelData.text
                KeyNavigation.down: index < 2 ? options.itemAt(index + 1) : balanceSwitch
                KeyNavigation.up: index > 0 ? options.itemAt(index - 1) : null
                Keys.onReturnPressed: option.clicked()
                Keys.onEnterPressed: option.clicked()
                background: Rectangle {
                    color: option.visualFocus || option.hovered ? AppPalette.highlight : "transparent"
                }
                contentItem: RowLayout {
                    spacing: 16
                    AppIcon {
                        name: option.modelData.icon
                        color: option.current ? AppPalette.accent : AppPalette.muted
                    }
                    Label {
                        objectName: "optionText"
                        textFormat: Text.PlainText
                        text: option.modelData.text
                        font.bold: option.current
                        color: option.current ? AppPalette.accent : AppPalette.muted
                        Layout.fillWidth: true
                    }
                    AppIcon {
                        objectName: "checkMark"
                        name: "check"
                        visible: option.current
                        color: AppPalette.accent
                    }
                }
                onClicked: {
                    viewPicker.screen.chooseView(index)
                    viewPicker.close()
                }
            }
        }
        // Each card's balance after it, from the oldest up: how much cash there was then.
        Switch {
            id: balanceSwitch
            objectName: "runningBalanceSwitch"
            text: "Show running balance"
            checked: viewPicker.screen.showRunningBalance
            Accessible.name: text
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 4
            KeyNavigation.up: options.itemAt(2)
            onToggled: viewPicker.screen.showRunningBalance = checked
            contentItem: Label {
                textFormat: Text.PlainText
                leftPadding: balanceSwitch.indicator.width + balanceSwitch.spacing
                text: balanceSwitch.text
                font: balanceSwitch.font
                color: AppPalette.onSurface
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
