import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallovan

// Changes or deletes the items of one date, in the book itself; the book is saved as the page is
// left, before its closing transition. A delete asks nothing and can be undone (the bar, Ctrl+Z).
Page {
    id: page
    objectName: "editItemsPage"
    // What a screen reader calls the screen (a page draws no title of its own).
    title: "Edit Items for " + page.dateKey

    property TallovanState screen
    property MyAppState appState
    property string dateKey
    readonly property alias editState: editState
    readonly property int itemCount: editState.items ? editState.items.count : 0

    readonly property color lineColor: AppPalette.border
    readonly property color textColor: AppPalette.onBackground

    function close() {
        page.saveOnLeaving()
        if (StackView.view)
            StackView.view.pop()
    }
    // Once each time the page is left, however it is left (a pop, a screen pushed over it).
    property bool leftSaved: false
    function saveOnLeaving() {
        if (!leftSaved && page.screen) {
            leftSaved = true
            page.screen.editPageClosed()
        }
    }
    StackView.onActivating: leftSaved = false
    StackView.onDeactivating: page.saveOnLeaving()
    StackView.onRemoved: page.saveOnLeaving()

    EditItemsPageState {
        id: editState
        screen: page.screen
        dateKey: page.dateKey
        onDeleted: text => {
            undoBar.withdraw() // one bar: the newest delete
            undoBar.show(text, 6000, false, {"actionText": "Undo", "action": () => page.undoDelete()})
        }
    }
    function undoDelete() {
        undoBar.withdraw()
        editState.undoDelete()
    }
    Shortcut {
        sequence: "Ctrl+Z"
        enabled: page.StackView.status === StackView.Active && !editDialog.visible && editState.canUndo
                 && page.screen !== null && page.screen.canChange
        onActivated: page.undoDelete()
    }

    focus: true
    Keys.onBackPressed: page.close()
    Keys.onEscapePressed: page.close()

    background: Rectangle {
        color: AppPalette.background
    }

    header: ToolBar {
        readonly property bool focusOnBrand: true
        background: Rectangle {
            color: AppPalette.brand
        }
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                Accessible.name: "Back"
                contentItem: AppIcon { name: "back"; color: AppPalette.onBrand }
                onClicked: page.close()
            }
            Label {
                objectName: "editTitle"
                textFormat: Text.PlainText
                text: "Edit Items for " + page.dateKey
                font.family: "Play"
                font.pixelSize: 20
                color: AppPalette.onBrand
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }

    Column {
        objectName: "noItemsPanel"
        anchors.centerIn: parent
        spacing: 8
        visible: page.itemCount === 0
        AppIcon { name: "inbox"; size: 64; color: AppPalette.muted; anchors.horizontalCenter: parent.horizontalCenter }
        Label {
            textFormat: Text.PlainText
            text: "No Items Found"
            font.bold: true
            font.pixelSize: 18
            color: page.textColor
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Label {
            textFormat: Text.PlainText
            text: "No items to edit for this date"
            color: AppPalette.muted
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }

    // The card holds its title and column headers; its rows scroll inside it and are built only as
    // they come into view, so a day of many items opens at once.
    Item {
        id: cardArea
        anchors.fill: parent
        anchors.margins: 12
        anchors.bottomMargin: 62 // room kept for a banner
        visible: page.itemCount > 0

        Rectangle {
            id: cardBox
            width: Math.min(parent.width, 900)
            x: (parent.width - width) / 2
            height: cardColumn.implicitHeight + 24
            radius: 12
            color: AppPalette.card
            border.color: page.lineColor

            Column {
                id: cardColumn
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 8

                RowLayout {
                    id: titleRow
                    width: parent.width
                    AppIcon { name: "edit"; size: 20; color: AppPalette.accent }
                    Label {
                        textFormat: Text.PlainText
                        text: "Edit Items - " + page.dateKey
                        font.bold: true
                        color: page.textColor
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                    }
                    Badge {
                        objectName: "editCount"
                        text: editState.items ? editState.items.countText : ""
                    }
                }

                // Columns 0.4 : 1.5 : 1.8 : 1.0.
                Column {
                    id: table
                    width: parent.width
                    readonly property real unit: width / 4.7

                    component Cell: Label {
                        property bool alignLeft: false
                        textFormat: Text.PlainText
                        horizontalAlignment: alignLeft ? Text.AlignLeft : Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        wrapMode: Text.Wrap
                        padding: 6
                        font.pixelSize: 13
                        color: AppPalette.onBackground // page.textColor: qmllint sees no outer ids in an inline component
                    }

                    Row {
                        id: headerRow
                        // Shrinks rather than wraps to "S/ No" in a narrow window.
                        Cell {
                            text: "S/No"
                            font.bold: true
                            width: table.unit * 0.4
                            wrapMode: Text.NoWrap
                            leftPadding: 2
                            rightPadding: 2
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 8
                        }
                        Cell { text: "Item name"; font.bold: true; alignLeft: true; width: table.unit * 1.5 }
                        Cell { text: "Price / Time"; font.bold: true; width: table.unit * 1.8 }
                        Cell { text: "Actions"; font.bold: true; width: table.unit * 1.0 }
                    }
                    // The delegate reads ids from outside it, which Qt 6.4's qmllint reports as unqualified.
                    // qmllint disable unqualified
                    ListView {
                        id: rows
                        objectName: "editList"
                        width: table.width
                        // What the area leaves for the rows below the title and the column headers.
                        readonly property real room: cardArea.height - 24 - titleRow.height - cardColumn.spacing
                                                     - headerRow.height - 1
                        height: Math.max(0, count <= 40 ? Math.min(contentHeight, room) : room)
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        model: editState.items
                        ScrollBar.vertical: ScrollBar {}
                        FocusFollower { flickable: rows }
                        // The edit (`first`) or the delete button of row `index`, built and in
                        // view; Tab and Shift+Tab go from row to row whichever rows are built.
                        function focusRow(index, first, event) {
                            event.accepted = index >= 0 && index < count
                            if (!event.accepted)
                                return
                            if (!itemAtIndex(index))
                                positionViewAtIndex(index, ListView.Contain)
                            const row = itemAtIndex(index)
                            if (row)
                                row.focusButton(first, first ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                        }
                        // Sized from the name's implicit height, not as a Column (see DateCard.qml).
                        delegate: Item {
                            id: rowItem
                            required property string number
                            required property string name
                            required property string price
                            required property string time
                            required property int index
                            width: table.width
                            height: editRow.y + editRow.rowHeight
                            function focusButton(first, reason) {
                                (first ? editItemButton : deleteItemButton).forceActiveFocus(reason)
                            }
                            Rectangle { width: table.width; height: 1; color: page.lineColor }
                            Row {
                                id: editRow
                                objectName: "editRow"
                                y: 1
                                // Every cell as tall as the tallest (an Urdu name is taller than the buttons).
                                readonly property real rowHeight: Math.max(rowName.implicitHeight, actions.implicitHeight)
                                Cell { objectName: "rowNumber"; text: rowItem.number; width: table.unit * 0.4; height: editRow.rowHeight }
                                Cell {
                                    id: rowName
                                    objectName: "rowName"
                                    text: rowItem.name
                                    alignLeft: true
                                    width: table.unit * 1.5
                                    height: editRow.rowHeight
                                }
                                Column {
                                    width: table.unit * 1.8
                                    anchors.verticalCenter: parent.verticalCenter
                                    Label {
                                        objectName: "rowPrice"
                                        textFormat: Text.PlainText
                                        text: rowItem.price
                                        font.bold: true
                                        color: AppPalette.price
                                        anchors.horizontalCenter: parent.horizontalCenter
                                    }
                                    Label {
                                        textFormat: Text.PlainText
                                        text: rowItem.time
                                        font.pixelSize: 10
                                        color: AppPalette.muted
                                        anchors.horizontalCenter: parent.horizontalCenter
                                    }
                                }
                                Row {
                                    id: actions
                                    // Centred under the "Actions" header.
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: table.unit * 1.0
                                    leftPadding: Math.max(0, (width - 68) / 2)
                                    spacing: 4
                                    topPadding: 4
                                    bottomPadding: 4
                                    ToolButton {
                                        id: editItemButton
                                        objectName: "editItemButton"
                                        Keys.onBacktabPressed: (event) => rows.focusRow(rowItem.index - 1, false, event)
                                        width: 32
                                        height: 32
                                        Accessible.name: "Edit the item"
                                        enabled: page.screen !== null && page.screen.canChange
                                        contentItem: AppIcon { name: "edit"; size: 18; color: AppPalette.info }
                                        background: Rectangle { radius: 4; color: "transparent"; border.color: AppPalette.info }
                                        onClicked: editDialog.edit(rowItem.index)
                                    }
                                    ToolButton {
                                        id: deleteItemButton
                                        objectName: "deleteItemButton"
                                        Keys.onTabPressed: (event) => rows.focusRow(rowItem.index + 1, true, event)
                                        width: 32
                                        height: 32
                                        Accessible.name: "Delete the item"
                                        enabled: page.screen !== null && page.screen.canChange
                                        contentItem: AppIcon { name: "delete"; size: 18; color: AppPalette.debit }
                                        background: Rectangle { radius: 4; color: "transparent"; border.color: AppPalette.debit }
                                        onClicked: editState._deleteItem(rowItem.index)
                                    }
                                }
                            }
                        }
                    }
                    // qmllint enable unqualified
                    Rectangle { width: table.width; height: 1; color: page.lineColor }
                }
            }
        }
    }

    MessageBar {
        id: undoBar
        objectName: "undoBar"
        // Only while the page is in view: it leaves with the page.
        held: page.StackView.view !== null && page.StackView.status !== StackView.Active
    }

    AppDialog {
        id: editDialog
        objectName: "editItemDialog"
        property int index: -1
        function edit(i) {
            index = i
            const item = editState.itemAt(i)
            nameField.text = item.itemName
            priceField.text = item.price
            timeField.text = item.time || ""
            editState.clearErrors()
            open()
            nameField.forceActiveFocus()
        }
        function save() {
            if (editState._updateItem(index, nameField.text, priceField.text, timeField.text))
                close()
        }
        maxWidth: 440
        header: DialogTitle { iconName: "note"; text: "Edit Item" }
        contentItem: ColumnLayout {
            Keys.onReturnPressed: editDialog.save()
            Keys.onEnterPressed: editDialog.save()
            RowLayout {
                AppIcon { name: "shopping_bag"; color: AppPalette.onSurface }
                FormField {
                    id: nameField
                    objectName: "editNameField"
                    label: "Item Name"
                    // Nothing pasted is cut: a name over the limit is refused with a message.
                    maximumLength: 2147483647
                    Layout.fillWidth: true
                    KeyNavigation.tab: priceField
                }
            }
            Label {
                objectName: "editNameError"
                textFormat: Text.PlainText
                text: editState.nameError
                visible: text !== ""
                color: AppPalette.error
                font.pixelSize: 12
                Layout.leftMargin: 34
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            RowLayout {
                AppIcon { name: "wallet"; color: AppPalette.onSurface }
                FormField {
                    id: priceField
                    objectName: "editPriceField"
                    label: "Price"
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    Layout.fillWidth: true
                    KeyNavigation.tab: timeField
                }
            }
            Label {
                objectName: "editPriceError"
                textFormat: Text.PlainText
                text: editState.priceError
                visible: text !== ""
                color: AppPalette.error
                font.pixelSize: 12
                Layout.leftMargin: 34
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            RowLayout {
                AppIcon { name: "clock"; color: AppPalette.onSurface }
                FormField {
                    id: timeField
                    objectName: "editTimeField"
                    label: "Time"
                    readOnly: true
                    Layout.fillWidth: true
                    KeyNavigation.tab: nameField
                    Keys.onSpacePressed: timePicker.openNow()
                    TapHandler { onTapped: timePicker.openNow() }
                }
            }
        }
        footer: DialogButtons {
            confirmText: "Save Changes"
            confirmName: "saveChangesButton"
            onCancelled: editDialog.close()
            onConfirmed: editDialog.save()
        }
        TimePickerDialog {
            id: timePicker
            onPicked: (text) => timeField.text = text
        }
    }
}
