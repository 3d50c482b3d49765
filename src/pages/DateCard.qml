import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallovan

// One date of the book: its label, item count, the table of items with the day total, and the
// Delete / Save / Edit actions.
Rectangle {
    id: card

    property TallovanState screen
    property MyAppState appState
    property string dateKey
    property string label
    property string countText
    property string total
    property bool empty
    property DailyItemsModel items
    readonly property bool dark: appState.dark
    readonly property color lineColor: dark ? "#3A3A3A" : "#DDDDDD"
    readonly property color buttonTint: dark ? "#FF8A80" : Qt.rgba(14 / 255, 13 / 255, 101 / 255, 0.8)

    signal deleteRequested(string key)
    signal saveRequested(string key)
    signal editRequested(string key)

    objectName: "dateCard_" + dateKey
    implicitHeight: body.implicitHeight + 24
    radius: 12
    color: dark ? "#1E1E1E" : "white"
    border.color: lineColor

    ColumnLayout {
        id: body
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            AppIcon { name: "calendar"; size: 20; color: card.dark ? "#9FA8DA" : "#0E0D65" }
            Label {
                objectName: "cardLabel"
                text: card.label
                font.bold: true
                font.pixelSize: 16
                color: card.appState.textColor
                Layout.fillWidth: true
            }
            Rectangle {
                radius: 10
                color: card.dark ? "#303F9F" : "#E8EAF6"
                implicitWidth: countLabel.implicitWidth + 16
                implicitHeight: countLabel.implicitHeight + 6
                Label {
                    id: countLabel
                    objectName: "cardCount"
                    anchors.centerIn: parent
                    text: card.countText
                    font.pixelSize: 12
                    color: card.dark ? "white" : "#0E0D65"
                }
            }
        }

        RowLayout {
            visible: card.empty
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            AppIcon { name: "inbox"; color: "grey" }
            Label {
                text: "No items for this date"
                color: "grey"
            }
        }

        // The table, columns 1 : 2 : 2.
        Column {
            id: table
            objectName: "itemTable"
            visible: !card.empty
            Layout.fillWidth: true
            readonly property real unit: width / 5

            component Cell: Label {
                width: table.unit
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.Wrap
                padding: 6
                color: card.appState.textColor
            }

            Rectangle { width: table.width; height: 1; color: card.lineColor }
            Row {
                Cell { text: "S/No"; font.bold: true }
                Cell { text: "Item name"; font.bold: true; width: table.unit * 2 }
                Cell { text: "Price / Time"; font.bold: true; width: table.unit * 2 }
            }
            Repeater {
                model: card.items
                delegate: Column {
                    id: itemRow
                    required property string number
                    required property string name
                    required property string price
                    required property string time
                    Rectangle { width: table.width; height: 1; color: card.lineColor }
                    Row {
                        objectName: "itemRow"
                        Cell { text: itemRow.number; height: priceColumn.height }
                        Cell {
                            objectName: "itemName"
                            text: itemRow.name
                            width: table.unit * 2
                            height: Math.max(implicitHeight, priceColumn.height)
                        }
                        Column {
                            id: priceColumn
                            width: table.unit * 2
                            topPadding: 4
                            bottomPadding: 4
                            Label {
                                objectName: "itemPrice"
                                text: itemRow.price
                                font.bold: true
                                color: card.dark ? "#81C784" : "#2E7D32"
                                anchors.horizontalCenter: parent.horizontalCenter
                            }
                            Label {
                                text: itemRow.time
                                font.pixelSize: 11
                                color: "grey"
                                anchors.horizontalCenter: parent.horizontalCenter
                            }
                        }
                    }
                }
            }
            Rectangle { width: table.width; height: 1; color: card.lineColor }
            Row {
                Cell { text: "" }
                Cell { text: "Total"; font.bold: true; width: table.unit * 2 }
                Cell {
                    objectName: "dayTotal"
                    text: card.total
                    font.bold: true
                    width: table.unit * 2
                }
            }
            Rectangle { width: table.width; height: 1; color: card.lineColor }
        }

        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            CleanButton {
                objectName: "deleteButton"
                text: "Delete"
                iconName: "delete"
                tint: card.buttonTint
                onClicked: card.deleteRequested(card.dateKey)
            }
            Item { Layout.fillWidth: true }
            CleanButton {
                objectName: "saveButton"
                text: "Save"
                iconName: "save"
                tint: card.buttonTint
                visible: card.screen.selectedTabIndex === 0
                onClicked: card.saveRequested(card.dateKey)
            }
            Item { Layout.fillWidth: true; visible: card.screen.selectedTabIndex === 0 }
            CleanButton {
                objectName: "editButton"
                text: "Edit"
                iconName: "edit"
                tint: card.buttonTint
                onClicked: card.editRequested(card.dateKey)
            }
            Item { Layout.fillWidth: true }
        }
    }
}
