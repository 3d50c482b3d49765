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
    // The rows a card shows; a longer day offers "Show all N items" (the edit page) below them.
    property int shownRows: 10
    readonly property color lineColor: AppPalette.border
    readonly property color buttonTint: AppPalette.cardAction

    signal deleteRequested(string key)
    signal saveRequested(string key)
    signal editRequested(string key)
    // Tab past the last control (forward) or Shift+Tab before the first (backward): the list
    // moves the focus on to the next or the previous card.
    signal focusLeft(bool forward)
    // Page Down / Ctrl+Down (forward) and Page Up / Ctrl+Up from a control of the card: the first
    // control of the next or the previous card.
    signal cardStepped(bool forward)
    Keys.onPressed: (event) => {
        const ctrl = (event.modifiers & Qt.ControlModifier) !== 0
        if (event.key === Qt.Key_PageDown || (ctrl && event.key === Qt.Key_Down)) {
            event.accepted = true
            card.cardStepped(true)
        } else if (event.key === Qt.Key_PageUp || (ctrl && event.key === Qt.Key_Up)) {
            event.accepted = true
            card.cardStepped(false)
        }
    }

    // The controls the keys reach, in order: "Show all", Delete, Save, Edit (those shown and on).
    function controls() {
        const shown = []
        for (const control of [showAll, deleteButton, saveButton, editButton]) {
            if (control.visible && control.enabled)
                shown.push(control)
        }
        return shown
    }
    function focusFirst(reason) {
        const list = controls()
        if (list.length === 0)
            return false
        list[0].forceActiveFocus(reason)
        return true
    }
    function focusLast(reason) {
        const list = controls()
        if (list.length === 0)
            return false
        list[list.length - 1].forceActiveFocus(reason)
        return true
    }
    // Tab and Shift+Tab inside the card, then on to the list: the order never depends on the order
    // in which the list happened to build its cards.
    function step(from, forward, event) {
        event.accepted = true
        const list = controls()
        const next = list.indexOf(from) + (forward ? 1 : -1)
        if (next >= 0 && next < list.length)
            list[next].forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        else
            card.focusLeft(forward)
    }

    objectName: "dateCard_" + dateKey
    implicitHeight: body.implicitHeight + 24
    radius: 12
    color: AppPalette.card
    border.color: lineColor

    ColumnLayout {
        id: body
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            AppIcon { name: "calendar"; size: 20; color: AppPalette.accent }
            Label {
                objectName: "cardLabel"
                textFormat: Text.PlainText
                text: card.label
                font.bold: true
                font.pixelSize: 16
                color: AppPalette.onBackground
                Layout.fillWidth: true
            }
            Badge {
                objectName: "cardCount"
                text: card.countText
            }
        }

        RowLayout {
            visible: card.empty
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            AppIcon { name: "inbox"; color: AppPalette.muted }
            Label {
                textFormat: Text.PlainText
                text: "No items for this date"
                color: AppPalette.muted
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
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.Wrap
                padding: 6
                color: AppPalette.onBackground
            }

            Rectangle { width: table.width; height: 1; color: card.lineColor }
            Row {
                Cell { text: "S/No"; font.bold: true; width: table.unit }
                Cell { text: "Item name"; font.bold: true; width: table.unit * 2 }
                Cell { text: "Price / Time"; font.bold: true; width: table.unit * 2 }
            }
            // The first rows only: a long day shows them and offers the rest on the edit page, so
            // the card never scrolls inside the page (and never takes its wheel) and a day of 600
            // items builds ten rows.
            // The delegate reads ids from outside it, which Qt 6.4's qmllint reports as unqualified.
            // qmllint disable unqualified
            Repeater {
                id: rows
                objectName: "itemList"
                model: FirstRowsModel {
                    source: card.items
                    limit: card.shownRows
                }
                delegate: Item {
                    id: itemRow
                    required property string number
                    required property string name
                    required property string price
                    required property string time
                    width: table.width
                    height: cells.y + cells.rowHeight
                    Rectangle { width: table.width; height: 1; color: card.lineColor }
                    Row {
                        id: cells
                        objectName: "itemRow"
                        y: 1
                        // Every cell as tall as the tallest (an Urdu name is taller than the price).
                        readonly property real rowHeight: Math.max(nameCell.implicitHeight, priceColumn.implicitHeight)
                        Cell { objectName: "itemNumber"; text: itemRow.number; width: table.unit; height: cells.rowHeight }
                        Cell {
                            id: nameCell
                            objectName: "itemName"
                            text: itemRow.name
                            width: table.unit * 2
                            height: cells.rowHeight
                        }
                        Column {
                            id: priceColumn
                            anchors.verticalCenter: parent.verticalCenter
                            width: table.unit * 2
                            topPadding: 4
                            bottomPadding: 4
                            Label {
                                objectName: "itemPrice"
                                textFormat: Text.PlainText
                                text: itemRow.price
                                font.bold: true
                                color: AppPalette.price
                                anchors.horizontalCenter: parent.horizontalCenter
                            }
                            Label {
                                textFormat: Text.PlainText
                                text: itemRow.time
                                font.pixelSize: 11
                                color: AppPalette.muted
                                anchors.horizontalCenter: parent.horizontalCenter
                            }
                        }
                    }
                }
            }
            // qmllint enable unqualified
            Item {
                visible: card.items !== null && card.items.count > card.shownRows
                width: table.width
                height: visible ? showAll.implicitHeight + 8 : 0
                Rectangle { width: table.width; height: 1; color: card.lineColor }
                CleanButton {
                    id: showAll
                    objectName: "showAllButton"
                    anchors.centerIn: parent
                    text: card.items ? "Show all " + card.items.count + " items" : ""
                    iconName: "expand_more"
                    tint: card.buttonTint
                    onClicked: card.editRequested(card.dateKey)
                    Keys.onTabPressed: (event) => card.step(showAll, true, event)
                    Keys.onBacktabPressed: (event) => card.step(showAll, false, event)
                }
            }
            Rectangle { width: table.width; height: 1; color: card.lineColor }
            Row {
                // An empty cell: nothing for a screen reader to read.
                Item { width: table.unit; height: 1 }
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
            // Disabled buttons get no hover events; the row does, and names why they are off.
            HoverHandler { id: actionsHover }
            PlainToolTip {
                visible: actionsHover.hovered && !card.screen.canChange
                text: card.screen.changeRefusal
            }
            Item { Layout.fillWidth: true }
            CleanButton {
                id: deleteButton
                objectName: "deleteButton"
                Keys.onTabPressed: (event) => card.step(deleteButton, true, event)
                Keys.onBacktabPressed: (event) => card.step(deleteButton, false, event)
                text: "Delete"
                iconName: "delete"
                tint: card.buttonTint
                enabled: card.screen.canChange
                Accessible.description: enabled ? "" : card.screen.changeRefusal
                onClicked: card.deleteRequested(card.dateKey)
            }
            Item { Layout.fillWidth: true }
            CleanButton {
                id: saveButton
                objectName: "saveButton"
                Keys.onTabPressed: (event) => card.step(saveButton, true, event)
                Keys.onBacktabPressed: (event) => card.step(saveButton, false, event)
                text: "Save"
                iconName: "save"
                tint: card.buttonTint
                visible: card.screen.selectedTabIndex === 0
                onClicked: card.saveRequested(card.dateKey)
            }
            Item { Layout.fillWidth: true; visible: card.screen.selectedTabIndex === 0 }
            CleanButton {
                id: editButton
                objectName: "editButton"
                Keys.onTabPressed: (event) => card.step(editButton, true, event)
                Keys.onBacktabPressed: (event) => card.step(editButton, false, event)
                text: "Edit"
                iconName: "edit"
                tint: card.buttonTint
                enabled: card.screen.canChange
                Accessible.description: enabled ? "" : card.screen.changeRefusal
                onClicked: card.editRequested(card.dateKey)
            }
            Item { Layout.fillWidth: true }
        }
    }
}
