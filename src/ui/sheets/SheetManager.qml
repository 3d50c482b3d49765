import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallovan

// Its delegates read ids from outside them, which Qt 6.4's qmllint reports as unqualified
// (6.4 has no "pragma ComponentBehavior: Bound").
// qmllint disable unqualified
// The sheet screen: the selected sheet as a table, its tabs, the five dialogs and the receipt.
// Every rule is SheetManagerState's; this file lays out and binds.
Page {
    id: page
    objectName: "sheetManagerPage"
    // What a screen reader calls the screen (a page draws no title of its own).
    title: "Sheets: " + screenState.currentSheet

    property alias screen: screenState
    readonly property bool active: page.StackView.status === StackView.Active || page.StackView.view === null
    readonly property bool wide: width >= 720

    function close() {
        if (page.StackView.view)
            page.StackView.view.pop()
    }
    // Each refused while the sheets cannot take changes (screenState.changeRefusal says why).
    function openAddDialog() {
        if (screenState.canChange)
            itemDialog.openToAdd()
    }
    function openEditDialog(row) {
        if (screenState.canChange)
            itemDialog.openToEdit(row)
    }
    function openNewSheetDialog() {
        if (screenState.canChange)
            nameDialog.openToCreate()
    }
    function openRenameDialog() {
        if (screenState.canChange)
            nameDialog.openToRename()
    }
    function openDeleteDialog() {
        if (screenState.canChange && screenState.canDeleteSheet)
            deleteDialog.open()
    }
    function openDatePicker(row, key) {
        if (!screenState.canChange)
            return
        datePicker.row = row
        datePicker.minKey = "2000-01-01"
        datePicker.maxKey = "2100-01-01"
        datePicker.todayKey = PickerLogic.todayKey()
        datePicker.show(PickerLogic.clamp(key, "2000-01-01", "2100-01-01"))
        datePicker.open()
    }

    SheetManagerState {
        id: screenState
        onMessageRequested: (text, durationMs, darkBlue) => messageBar.show(text, durationMs, darkBlue)
        onWarningRequested: text => messageBar.show(text, 8000, false, {"warning": true})
        onMessageWithdrawn: text => messageBar.withdrawMessage(text)
        onCloudLoadFailed: text => messageBar.show(text, -1, false,
                                                   {"actionText": "Retry", "action": () => screenState.reload()})
        onLoaderVisibleChanged: loaderPopup.visible = loaderVisible
        onPreviewReady: preview => page.StackView.view.push(previewPage, {"preview": preview})
    }

    focus: true
    Keys.onEscapePressed: page.close()
    // Back from the preview, the keys return to the table (Escape then closes this screen).
    StackView.onActivated: rows.forceActiveFocus()
    Keys.onBackPressed: page.close()

    Shortcut {
        sequences: [StandardKey.Undo]
        enabled: page.active && screenState.canChange
        onActivated: screenState.undo()
    }
    Shortcut {
        sequences: ["Ctrl+Shift+Z", "Ctrl+Y"]
        enabled: page.active && screenState.canChange
        onActivated: screenState.redo()
    }
    Shortcut {
        sequence: "Ctrl+N"
        enabled: page.active && screenState.canChange
        onActivated: page.openAddDialog()
    }
    Shortcut {
        sequence: "Ctrl+T"
        enabled: page.active && screenState.canChange
        onActivated: page.openNewSheetDialog()
    }
    Shortcut {
        sequence: "Ctrl+P"
        enabled: page.active && !screenState.isLoading
        onActivated: screenState.startReceipt()
    }
    Shortcut {
        sequence: "Ctrl+Tab"
        enabled: page.active
        onActivated: screenState.selectNeighbour(1)
    }
    Shortcut {
        sequences: ["Ctrl+Shift+Tab", "Ctrl+Backtab"]
        enabled: page.active
        onActivated: screenState.selectNeighbour(-1)
    }

    background: Rectangle {
        color: AppPalette.background
    }

    component BarButton: ToolButton {
        id: barButton
        property string iconName
        property string tip
        // Nothing for it to do now (Undo and Redo with an empty stack): it stays pressable, as it
        // always is, but looks and says so.
        property string idleText
        readonly property bool idle: idleText !== ""
        Accessible.name: tip
        Accessible.description: idleText
        PlainToolTip {
            visible: barButton.hovered || barButton.visualFocus
            delay: 600
            text: barButton.idle ? barButton.tip + ": " + barButton.idleText.toLowerCase() : barButton.tip
        }
        contentItem: AppIcon {
            name: barButton.iconName
            color: AppPalette.onBrand
            opacity: barButton.idle ? 0.45 : 1
        }
    }

    header: Rectangle {
        readonly property bool focusOnBrand: true
        implicitHeight: 64
        color: AppPalette.brand
        Material.foreground: AppPalette.onBrand

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            spacing: 2
            // Disabled buttons get no hover events; the bar does, and names why they are off.
            HoverHandler { id: barHover }
            PlainToolTip {
                visible: barHover.hovered && !screenState.isLoading && !screenState.canChange
                text: screenState.changeRefusal
            }
            BarButton {
                objectName: "backButton"
                iconName: "back"
                tip: "Back (Esc)"
                onClicked: page.close()
            }
            Label {
                objectName: "sheetTitle"
                textFormat: Text.PlainText
                text: screenState.currentSheet
                color: AppPalette.onBrand
                font.family: "Cookie"
                font.pixelSize: 32
                elide: Text.ElideRight
                // Aligned as the bar is, whatever the name's script; never wider than its place.
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.minimumWidth: 0
            }
            BarButton {
                objectName: "undoButton"
                enabled: screenState.canChange
                iconName: "undo"
                tip: "Undo (Ctrl+Z)"
                idleText: screenState.undoCount === 0 ? "Nothing to undo" : ""
                onClicked: screenState.undo()
            }
            BarButton {
                objectName: "redoButton"
                enabled: screenState.canChange
                iconName: "redo"
                tip: "Redo (Ctrl+Shift+Z)"
                idleText: screenState.redoCount === 0 ? "Nothing to redo" : ""
                onClicked: screenState.redo()
            }
            BarButton {
                objectName: "newSheetButton"
                enabled: screenState.canChange
                iconName: "add"
                tip: "New sheet (Ctrl+T)"
                onClicked: page.openNewSheetDialog()
            }
            // Its place stays when it is absent, so the other actions never move.
            Item {
                implicitWidth: deleteSheetButton.implicitWidth
                implicitHeight: deleteSheetButton.implicitHeight
                BarButton {
                    id: deleteSheetButton
                    objectName: "deleteSheetButton"
                    anchors.fill: parent
                    enabled: screenState.canChange
                    iconName: "delete"
                    tip: "Delete sheet"
                    visible: screenState.canDeleteSheet
                    onClicked: page.openDeleteDialog()
                }
            }
        }
    }

    BusyIndicator {
        id: loadingIndicator
        objectName: "loadingIndicator"
        anchors.centerIn: parent
        running: screenState.isLoading
        visible: running
    }
    // What the load waits for (the account's session, or the sheets).
    Label {
        textFormat: Text.PlainText
        objectName: "loadingText"
        visible: screenState.isLoading && text !== ""
        text: screenState.changeRefusal
        color: AppPalette.muted
        anchors.top: loadingIndicator.bottom
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
    }

    ColumnLayout {
        anchors.fill: parent
        visible: !screenState.isLoading
        spacing: 0

        // Why changes are off, for as long as they are.
        ChangesOffNotice {
            visible: !screenState.canChange
            text: screenState.changeRefusal
            canRetry: screenState.loadFailed
            onRetry: screenState.reload()
            Layout.fillWidth: true
        }

        // The sheet tabs, one row that scrolls sideways.
        ListView {
            id: tabList
            objectName: "sheetTabs"
            orientation: ListView.Horizontal
            model: screenState.tabs
            spacing: 8
            clip: true
            leftMargin: 8
            rightMargin: 8
            boundsBehavior: Flickable.StopAtBounds
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            Connections {
                target: screenState
                function onChanged() {
                    const row = screenState.tabs.selectedRow()
                    if (row >= 0)
                        tabList.positionViewAtIndex(row, ListView.Contain)
                }
            }
            delegate: Rectangle {
                id: tab
                required property int index
                required property string name
                required property bool selected
                objectName: "sheetTab"
                y: 8
                height: 36
                width: Math.min(tabLabel.implicitWidth + 32, 260)
                radius: 18
                color: selected ? AppPalette.accent : AppPalette.badge
                Label {
                    id: tabLabel
                    objectName: "sheetTabName"
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 24)
                    text: tab.name
                    elide: Text.ElideRight
                    font.bold: true
                    color: tab.selected ? AppPalette.onAccent : AppPalette.onBadge
                }
                TapHandler {
                    onTapped: screenState.selectSheet(tab.name)
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Nothing in the selected sheet.
            ColumnLayout {
                objectName: "emptyPanel"
                anchors.centerIn: parent
                visible: screenState.isEmpty
                spacing: 8
                AppIcon {
                    name: "playlist_add"
                    color: AppPalette.muted
                    size: 80
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    textFormat: Text.PlainText
                    text: "Your list is empty"
                    color: AppPalette.onBackground
                    font.bold: true
                    font.pixelSize: 18
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    textFormat: Text.PlainText
                    text: "Tap the + button below to add new items"
                    color: AppPalette.muted
                    Layout.alignment: Qt.AlignHCenter
                }
            }

            // The bordered table: sideways scrolling around a list that scrolls down.
            Flickable {
                id: tableScroller
                objectName: "tableScroller"
                anchors.fill: parent
                anchors.margins: 8
                anchors.bottomMargin: 72 // clear of the corner buttons
                visible: !screenState.isEmpty
                clip: true
                contentWidth: table.width
                contentHeight: height
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                // Shown for as long as the table is wider than the window: the columns at the right
                // are there to scroll to.
                ScrollBar.horizontal: ScrollBar {
                    objectName: "tableScrollBar"
                    policy: tableScroller.contentWidth > tableScroller.width ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                }

                readonly property real fixedWidth: 56 + 104 + 104 + 4 * 60
                readonly property real nameWidth: Math.max(160, width - fixedWidth - 2)
                readonly property var widths: [56, 104, nameWidth, 104, 60, 60, 60, 60]

                Rectangle {
                    id: table
                    width: tableScroller.fixedWidth + tableScroller.nameWidth + 2
                    height: Math.min(tableScroller.height, rows.contentHeight + 2)
                    color: "transparent"
                    border.color: AppPalette.border
                    border.width: 1

                    ListView {
                        id: rows
                        objectName: "sheetRows"
                        anchors.fill: parent
                        anchors.margins: 1
                        clip: true
                        model: screenState.rows
                        focus: true
                        activeFocusOnTab: true
                        keyNavigationEnabled: true
                        Accessible.role: Accessible.Table
                        Accessible.name: "Items of " + screenState.currentSheet
                        // Tabbed to with nothing chosen yet, the first row is the current one.
                        onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
                        boundsBehavior: Flickable.StopAtBounds
                        headerPositioning: ListView.OverlayHeader
                        highlightMoveDuration: 0
                        ScrollBar.vertical: ScrollBar {}
                        Keys.onSpacePressed: screenState.toggleStatus(currentIndex, "tick")
                        Keys.onPressed: (event) => {
                            if (currentIndex < 0)
                                return
                            if (event.key === Qt.Key_X) {
                                screenState.toggleStatus(currentIndex, "cross")
                                event.accepted = true
                            } else if (event.key === Qt.Key_Delete) {
                                screenState.deleteItem(currentIndex)
                                event.accepted = true
                            } else if (event.key === Qt.Key_E) {
                                page.openEditDialog(currentIndex)
                                event.accepted = true
                            }
                        }

                        header: Rectangle {
                            z: 2
                            width: rows.width
                            height: 40
                            color: AppPalette.surface
                            Row {
                                Repeater {
                                    model: ["S. No.", "Date", "Item Name", "Price", "Tick", "Cross", "Edit", "Delete"]
                                    delegate: Label {
                                        required property int index
                                        required property string modelData
                                        objectName: "columnHeader"
                                        textFormat: Text.PlainText
                                        width: tableScroller.widths[index]
                                        height: 40
                                        text: modelData
                                        font.bold: true
                                        color: AppPalette.onSurface
                                        horizontalAlignment: Text.AlignHCenter
                                        verticalAlignment: Text.AlignVCenter
                                    }
                                }
                            }
                            Rectangle {
                                anchors.bottom: parent.bottom
                                width: parent.width
                                height: 1
                                color: AppPalette.border
                            }
                        }

                        delegate: Rectangle {
                            id: row
                            required property int index
                            required property int number
                            required property string name
                            required property string price
                            required property string date
                            required property string dateKey
                            required property string mark
                            readonly property bool ticked: mark === "tick"
                            readonly property bool crossed: mark === "cross"
                            objectName: "sheetRow"
                            width: rows.width
                            height: 48
                            color: ListView.isCurrentItem && rows.activeFocus ? AppPalette.highlight : "transparent"
                            FocusRing { visible: row.ListView.isCurrentItem && rows.activeFocus; inset: 0 }
                            // The row as the table's keys reach it, its mark included.
                            Accessible.role: Accessible.Row
                            Accessible.name: row.number + ". " + row.name + ", " + row.price
                                             + (row.ticked ? ", ticked" : row.crossed ? ", crossed" : "")
                            // A click on a row makes it the current one and gives the table the keys.
                            TapHandler {
                                onTapped: {
                                    rows.currentIndex = row.index
                                    rows.forceActiveFocus()
                                }
                            }

                            component Cell: Item {
                                property int column
                                width: tableScroller.widths[column]
                                height: 48
                            }
                            component IconCell: Cell {
                                id: iconCell
                                property string iconName
                                property color iconColor
                                property string tip
                                // Tick and Cross: a toggle that says whether the mark is set.
                                property bool toggle: false
                                property bool on: false
                                signal activated()
                                ToolButton {
                                    anchors.centerIn: parent
                                    checkable: iconCell.toggle
                                    checked: iconCell.on
                                    // The mark decides: a click asks for it, the row then shows it.
                                    onToggled: checked = Qt.binding(() => iconCell.on)
                                    enabled: screenState.canChange
                                    focusPolicy: Qt.NoFocus
                                    Accessible.name: iconCell.tip
                                    ToolTip.visible: hovered
                                    ToolTip.delay: 600
                                    ToolTip.text: iconCell.tip // fixed text; every row shares the one attached tip
                                    contentItem: AppIcon {
                                        name: iconCell.iconName
                                        color: iconCell.iconColor
                                    }
                                    onClicked: {
                                        rows.currentIndex = row.index
                                        rows.forceActiveFocus()
                                        iconCell.activated()
                                    }
                                }
                            }

                            Row {
                                Cell {
                                    column: 0
                                    Label {
                                        textFormat: Text.PlainText
                                        anchors.centerIn: parent
                                        objectName: "rowNumber"
                                        text: row.number
                                        color: AppPalette.onBackground
                                    }
                                }
                                Cell {
                                    column: 1
                                    Label {
                                        objectName: "rowDate"
                                        textFormat: Text.PlainText
                                        anchors.centerIn: parent
                                        text: row.date
                                        color: AppPalette.info
                                        font.underline: true
                                        TapHandler {
                                            onTapped: page.openDatePicker(row.index, row.dateKey)
                                        }
                                        HoverHandler {
                                            cursorShape: Qt.PointingHandCursor
                                        }
                                    }
                                }
                                Cell {
                                    column: 2
                                    Label {
                                        objectName: "rowName"
                                        textFormat: Text.PlainText
                                        anchors.fill: parent
                                        anchors.leftMargin: 8
                                        anchors.rightMargin: 8
                                        text: row.name
                                        font.bold: true
                                        font.strikeout: row.ticked || row.crossed
                                        color: AppPalette.onBackground
                                        elide: Text.ElideRight
                                        horizontalAlignment: Text.AlignHCenter
                                        verticalAlignment: Text.AlignVCenter
                                    }
                                }
                                Cell {
                                    column: 3
                                    Label {
                                        objectName: "rowPrice"
                                        textFormat: Text.PlainText
                                        anchors.fill: parent
                                        anchors.leftMargin: 4
                                        anchors.rightMargin: 4
                                        horizontalAlignment: Text.AlignHCenter
                                        verticalAlignment: Text.AlignVCenter
                                        // Long amounts shrink inside the cell, never into the tick.
                                        fontSizeMode: Text.HorizontalFit
                                        minimumPixelSize: 8
                                        elide: Text.ElideRight
                                        text: row.price
                                        font.bold: true
                                        font.strikeout: row.crossed
                                        color: row.crossed ? AppPalette.muted : AppPalette.onBackground
                                    }
                                }
                                IconCell {
                                    column: 4
                                    objectName: "tickButton"
                                    iconName: row.ticked ? "check_circle" : "check_circle_outline"
                                    iconColor: row.ticked ? AppPalette.tick : AppPalette.muted
                                    tip: "Tick (Space)"
                                    toggle: true
                                    on: row.ticked
                                    onActivated: screenState.toggleStatus(row.index, "tick")
                                }
                                IconCell {
                                    column: 5
                                    objectName: "crossButton"
                                    iconName: row.crossed ? "cancel" : "cancel_outline"
                                    iconColor: row.crossed ? AppPalette.cross : AppPalette.muted
                                    tip: "Cross (X)"
                                    toggle: true
                                    on: row.crossed
                                    onActivated: screenState.toggleStatus(row.index, "cross")
                                }
                                IconCell {
                                    column: 6
                                    objectName: "editButton"
                                    iconName: "edit"
                                    iconColor: AppPalette.info
                                    tip: "Edit (E)"
                                    onActivated: page.openEditDialog(row.index)
                                }
                                IconCell {
                                    column: 7
                                    objectName: "deleteButton"
                                    iconName: "delete"
                                    iconColor: AppPalette.onBackground
                                    tip: "Delete (Del)"
                                    onActivated: screenState.deleteItem(row.index)
                                }
                            }
                            Rectangle {
                                anchors.bottom: parent.bottom
                                width: parent.width
                                height: 1
                                color: AppPalette.border
                            }
                        }
                    }
                }
            }

            component CornerButton: RoundButton {
                id: corner
                property string iconName
                property string tip
                width: 52
                height: 52
                visible: !screenState.isLoading
                // Dimmed while disabled, so an action that is off looks off.
                opacity: enabled ? 1 : 0.45
                Accessible.name: tip
                PlainToolTip {
                    visible: corner.hovered
                    delay: 600
                    text: corner.tip
                }
                background: Rectangle {
                    radius: width / 2
                    color: AppPalette.accent
                    border.width: corner.visualFocus ? 3 : 0
                    border.color: AppPalette.focus
                }
                contentItem: AppIcon {
                    name: corner.iconName
                    color: AppPalette.onAccent
                }
            }
            CornerButton {
                objectName: "editSheetFab"
                iconName: "edit"
                tip: "Rename sheet"
                enabled: screenState.canChange
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.margins: 12
                onClicked: page.openRenameDialog()
            }
            CornerButton {
                objectName: "saveSheetFab"
                iconName: "save"
                tip: "Receipt (Ctrl+P)"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 12
                onClicked: screenState.startReceipt()
            }
        }
    }

    // The bottom bar with the grand total and, docked in a notch at its centre, the add button.
    footer: Item {
        id: bottomArea
        implicitHeight: Math.max(44, (page.Window.height > 0 ? page.Window.height : page.height) * 0.08)
        readonly property real textSize: Math.max(12, Math.min(28, (page.Window.width > 0 ? page.Window.width : page.width) * 0.04))

        Rectangle {
            anchors.fill: parent
            color: AppPalette.brand
            RowLayout {
                anchors.fill: parent
                spacing: 0
                Label {
                    textFormat: Text.PlainText
                    text: "Grand Total Price:"
                    color: AppPalette.onBrand
                    font.bold: true
                    font.pixelSize: bottomArea.textSize
                    fontSizeMode: Text.Fit
                    minimumPixelSize: 8
                    elide: Text.ElideRight
                    Layout.minimumWidth: 0
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    Layout.rightMargin: 40
                    Layout.leftMargin: 8
                }
                Label {
                    objectName: "grandTotal"
                    textFormat: Text.PlainText
                    text: screenState.grandTotal
                    color: AppPalette.onBrand
                    font.bold: true
                    font.pixelSize: bottomArea.textSize
                    fontSizeMode: Text.Fit
                    minimumPixelSize: 8
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 0
                    Layout.leftMargin: 40
                    Layout.rightMargin: 8
                }
            }
        }
        Rectangle {
            width: addItemPlace.width + 12
            height: width
            radius: width / 2
            color: AppPalette.background
            anchors.centerIn: addItemPlace
        }
        // A disabled button gets no hover events; its place does, and names the reason.
        Item {
            id: addItemPlace
            width: 60
            height: 60
            x: (parent.width - width) / 2
            y: -height / 2
            HoverHandler { id: addItemHover }
            PlainToolTip {
                visible: addItemHover.hovered
                delay: addItemFab.enabled ? 600 : 0
                text: addItemFab.enabled ? "Add item (Ctrl+N)" : screenState.changeRefusal
            }
            RoundButton {
                id: addItemFab
                objectName: "addItemFab"
                anchors.fill: parent
                enabled: screenState.canChange
                Accessible.name: "Add item"
                Accessible.description: enabled ? "" : screenState.changeRefusal
                background: Rectangle {
                    radius: width / 2
                    opacity: addItemFab.enabled ? 1 : 0.45
                    color: AppPalette.accent
                    border.width: addItemFab.visualFocus ? 3 : 0
                    border.color: AppPalette.focus
                }
                contentItem: AppIcon {
                    name: "add"
                    color: AppPalette.onAccent
                    size: 26
                }
                onClicked: page.openAddDialog()
            }
        }
    }

    SheetItemDialog {
        id: itemDialog
        objectName: "sheetItemDialog"
        screen: screenState
        onClosed: rows.forceActiveFocus()
    }
    SheetNameDialog {
        id: nameDialog
        objectName: "sheetNameDialog"
        screen: screenState
        onClosed: rows.forceActiveFocus()
    }
    ConfirmDialog {
        id: deleteDialog
        objectName: "deleteSheetDialog"
        banded: true
        bandColor: AppPalette.brand // the look of the other sheet dialogs
        closesOutside: true
        title: "Delete Sheet"
        iconName: "delete"
        text: "Are you sure you want to delete this sheet? All items within this sheet will be permanently lost."
        confirmText: "Delete"
        destructive: true
        cancelName: "cancelDeleteSheetButton"
        confirmName: "confirmDeleteSheetButton"
        onAccepted: screenState.deleteSheet()
        onClosed: rows.forceActiveFocus()
    }
    DatePickerDialog {
        id: datePicker
        property int row: -1
        onPicked: (key) => screenState.editDate(row, key)
    }

    // The busy indicator while a receipt is prepared; it cannot be dismissed.
    Popup {
        id: loaderPopup
        objectName: "sheetLoaderPopup"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        background: Item {}
        Overlay.modal: Rectangle {
            color: AppPalette.dim
        }
        contentItem: FancyLoader {
            message: "Preparing Receipt"
        }
    }

    MessageBar {
        id: messageBar
        held: !page.active
        bottomClearance: bottomArea.height + addItemFab.height / 2
    }

    Component {
        id: previewPage
        PdfPreviewPage {}
    }
}
