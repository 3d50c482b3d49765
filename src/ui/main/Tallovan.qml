import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallovan

// The main screen: the daily expense book in three views.
Page {
    id: page
    objectName: "tallovanPage"
    // What a screen reader calls the screen (a page draws no title of its own).
    title: "Tallovan"

    property MyAppState appState
    property alias screen: screenState
    property alias shell: shellState
    // True while the splash screen or the introduction stands over this screen: its messages and
    // the first-run showcase wait until it is seen.
    property bool covered: false
    property bool showcaseWaiting: false
    // An account screen is open; when it closes the book is read again (the store may have changed).
    property bool accountScreenOpen: false
    // The stack the account screen goes on once the kept session's restore has ended.
    property StackView accountStackWaiting: null
    // The import screen wrote records: the book is read again when this screen shows.


    // Made at start (by MyApp): the drawer and the dialogs wait until one of them is first asked for.
    property bool lazyParts: false
    property bool partsAsked: false
    // The parts once made; null until then.
    readonly property var madeParts: partsLoader.item
    // The header's week and month drop-downs: with the parts, or once another tab than All is chosen.
    readonly property bool headerBoxesWanted: partsLoader.active || screenState.selectedTabIndex !== 0
    // The drawer, the dialogs, the receipt's busy popup and the showcase, made now if not yet.
    function parts() {
        partsAsked = true
        return partsLoader.item
    }

    // Refused while the book cannot take changes (screenState.changeRefusal says why).
    function openAddDialog() {
        if (!screenState.isLoading && screenState.canChange)
            page.parts().addDialog.openFresh()
    }
    function openDateSearch() {
        if (screenState.isLoading)
            return
        page.parts().datePicker.openToday()
    }
    // The other screens are pushed by file: their types load when one is first opened, not with
    // this screen at start.
    function openCashBook() {
        page.StackView.view.push(Qt.resolvedUrl("CreditDebitPage.qml"))
    }
    function openSheets() {
        page.StackView.view.push(Qt.resolvedUrl("SheetManager.qml"))
    }
    // A day bar of the insights shows its date here; a search result opens its date for editing.
    function openInsights() {
        const insights = page.StackView.view.push(Qt.resolvedUrl("Insights.qml"), {"book": screenState.insights})
        insights.dateRequested.connect(key => {
            page.StackView.view.pop(page, StackView.Immediate)
            screenState.selectDate(key)
        })
        insights.editRequested.connect(key => page.openEditPage(key))
    }
    function openImportExport() {
        const exchange = page.StackView.view.push(Qt.resolvedUrl("ImportExportPage.qml"))
        exchange.imported.connect(screenState.reload)
    }
    // After a restore every record may differ: the book is read again.
    function openRestore() {
        const restore = page.StackView.view.push(Qt.resolvedUrl("RestorePage.qml"))
        restore.restored.connect(screenState.reload)
    }
    // The login screen, or the profile screen when somebody is signed in; the drawer stays open
    // behind it. When it closes the book is read again: signing in or out changes the store.
    // `view`: the stack to push on when this page's own is not known yet (at start-up).
    function openAccountScreen(view) {
        page.parts().drawer.closeNow()
        const stackView = page.StackView.view ? page.StackView.view : view
        // While a kept session is being restored nobody knows yet which screen is the right one:
        // it opens when the restore has ended.
        if (AuthController.sessionState === AuthController.Restoring) {
            page.accountStackWaiting = stackView
            messageBar.show("Waiting for your account", 3000, false)
            return
        }
        page.accountScreenOpen = true
        if (AuthController.signedIn)
            stackView.push(Qt.resolvedUrl("UserProfilePage.qml"), {"showOnReturn": page.showMessage})
        else
            stackView.push(Qt.resolvedUrl("LoginPage.qml"), {"profileComponent": Qt.resolvedUrl("UserProfilePage.qml"),
                                                               "showOnReturn": page.showMessage})
    }
    // A message from a screen that closed over this one.
    function showMessage(text) {
        messageBar.show(text, 4000, false)
    }
    function startShowcase() {
        page.parts().showcase.start(drawerButton, "New Feature!", "Check out the new Credit/Debit Book in the drawer.")
        screenState.showcaseStarted()
    }
    // The showcase that waited, once this screen is in view with its drawer closed.
    function showcaseIfWaiting() {
        const inView = !page.StackView.view || page.StackView.status === StackView.Active
        if (showcaseWaiting && !covered && inView && !(madeParts && madeParts.drawer.visible)) {
            showcaseWaiting = false
            startShowcase()
        }
    }
    // The next (1) or previous (-1) tab, round the ends; a tab that had the keyboard focus
    // passes it on.
    function stepTab(step) {
        const next = (tabBar.currentIndex + step + tabBar.count) % tabBar.count
        const focused = tabBar.itemAt(tabBar.currentIndex)
        const keepFocus = focused !== null && focused.activeFocus
        tabBar.setCurrentIndex(next)
        if (keepFocus)
            tabBar.itemAt(next).forceActiveFocus(Qt.TabFocusReason)
    }
    function currentTab() {
        return swipe.currentItem
    }
    // Past the last card: the floating button (or round to the start); before the first: the tab.
    function focusOutOfCards(forward) {
        if (!forward)
            tabBar.itemAt(tabBar.currentIndex).forceActiveFocus(Qt.BacktabFocusReason)
        else if (floatingButton.visible && floatingButton.enabled && bottomArea.visible)
            floatingButton.forceActiveFocus(Qt.TabFocusReason)
        else
            drawerButton.forceActiveFocus(Qt.TabFocusReason)
    }
    // After a date search: its card's first control, or "View All" when nothing is listed.
    function focusSearchedDate(key) {
        if (!page.currentTab().focusDate(key) && viewAllButton.visible)
            viewAllButton.forceActiveFocus(Qt.TabFocusReason)
    }
    function openEditPage(key) {
        page.StackView.view.push(Qt.resolvedUrl("EditItemsPage.qml"),
                                 {"screen": screenState, "dateKey": key, "appState": page.appState})
    }

    TallovanState {
        id: screenState
        monthlyBudget: shellState.monthlyBudget
        onMessageRequested: (text, durationMs, darkBlue) => messageBar.show(text, durationMs, darkBlue)
        onWarningRequested: text => messageBar.show(text, 8000, false, {"warning": true})
        onMessageWithdrawn: text => messageBar.withdrawMessage(text)
        // Stays until dismissed: until a load succeeds nothing is written to the cloud.
        onCloudLoadFailed: text => messageBar.show(text, -1, false,
                                                   {"actionText": "Retry", "action": () => screenState.reload()})
        onShowcaseRequested: {
            // Pointing at the drawer button through another screen would leave the bubble over
            // that screen and the button unreachable: it waits until this screen is in view. Over an
            // open drawer it would take the drawer's clicks unseen: it waits until that closes.
            page.showcaseWaiting = true
            page.showcaseIfWaiting()
        }
        onLoaderVisibleChanged: page.parts().loaderPopup.visible = loaderVisible
        onPreviewReady: preview => page.StackView.view.push(Qt.resolvedUrl("PdfPreviewPage.qml"), {"preview": preview})
    }

    Connections {
        target: AuthController
        function onSessionStateChanged() {
            if (page.accountStackWaiting && AuthController.sessionState !== AuthController.Restoring) {
                const view = page.accountStackWaiting
                page.accountStackWaiting = null
                // The wait is over: a bar held while the account screen covers this one would
                // come back after it, saying so still.
                messageBar.withdrawMessage("Waiting for your account")
                page.openAccountScreen(view)
            }
        }
    }

    ShellState {
        id: shellState
        onMessageRequested: (text, durationMs, darkBlue) => messageBar.show(text, durationMs, darkBlue)
    }

    onCoveredChanged: showcaseIfWaiting()
    StackView.onDeactivating: if (page.madeParts) page.madeParts.drawer.hideBehind()
    StackView.onActivating: if (page.madeParts) page.madeParts.drawer.showAgain()
    StackView.onActivated: {
        if (accountScreenOpen) {
            accountScreenOpen = false
            screenState.reload()
        }
        showcaseIfWaiting()
    }

    focus: true
    // The system back action ends the application (each change was saved when it was made).
    Keys.onBackPressed: screenState.handleBackAction()
    Shortcut {
        sequence: "Ctrl+N"
        enabled: (page.StackView.status === StackView.Active || page.StackView.view === null) && screenState.canChange
        onActivated: page.openAddDialog()
    }
    // The drawer from the keyboard.
    Shortcut {
        sequences: ["F10", "Alt+M"]
        enabled: page.StackView.status === StackView.Active || page.StackView.view === null
        onActivated: page.parts().drawer.open()
    }
    // The cash book, also offered by the drawer.
    Shortcut {
        sequence: "Ctrl+Shift+C"
        enabled: page.StackView.status === StackView.Active
        onActivated: page.openCashBook()
    }
    // The sheet screen, also offered by the drawer.
    Shortcut {
        sequence: "Ctrl+Shift+S"
        enabled: page.StackView.status === StackView.Active
        onActivated: page.openSheets()
    }
    // The insights, also offered by the drawer.
    Shortcut {
        sequence: "Ctrl+I"
        enabled: page.StackView.status === StackView.Active
        onActivated: page.openInsights()
    }
    Shortcut {
        sequences: ["Ctrl+Tab", "Ctrl+PgDown"]
        enabled: page.StackView.status === StackView.Active || page.StackView.view === null
        onActivated: page.stepTab(1)
    }
    Shortcut {
        sequences: ["Ctrl+Shift+Tab", "Ctrl+Backtab", "Ctrl+PgUp"]
        enabled: page.StackView.status === StackView.Active || page.StackView.view === null
        onActivated: page.stepTab(-1)
    }
    // The screen itself holds the focus at first: Tab starts at the top left, arrows turn tabs.
    Keys.onTabPressed: drawerButton.forceActiveFocus(Qt.TabFocusReason)
    Keys.onBacktabPressed: floatingButton.forceActiveFocus(Qt.BacktabFocusReason)
    Keys.onLeftPressed: (event) => {
        event.accepted = page.Window.activeFocusItem === page
        if (event.accepted)
            page.stepTab(-1)
    }
    Keys.onRightPressed: (event) => {
        event.accepted = page.Window.activeFocusItem === page
        if (event.accepted)
            page.stepTab(1)
    }
    Shortcut {
        sequence: "Ctrl+F"
        enabled: page.StackView.status === StackView.Active || page.StackView.view === null
        onActivated: page.openDateSearch()
    }

    background: Rectangle {
        color: AppPalette.background
    }

    // The brand band in both themes; its controls draw in the band's colours (the window's text and
    // background colours are the page's, which would leave text unreadable on the band).
    header: Rectangle {
        // The focus ring is drawn in the band's own ring colour here.
        readonly property bool focusOnBrand: true
        implicitHeight: 120
        color: AppPalette.brand
        Material.foreground: AppPalette.onBrand
        Material.accent: AppPalette.onBrand

        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: 4
                Layout.rightMargin: 8
                spacing: 4

                ToolButton {
                    id: drawerButton
                    objectName: "drawerButton"
                    Accessible.name: "Open the menu"
                    contentItem: AppIcon { name: "more_vert"; color: AppPalette.onBrand }
                    onClicked: page.parts().drawer.open()
                }
                Label {
                    objectName: "titleLabel"
                    textFormat: Text.PlainText
                    text: "Tallovan"
                    color: AppPalette.onBrand
                    font.family: "Cookie"
                    font.pixelSize: 34
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                }
                // A backup runs in the background (the day's first start, or one asked for).
                BusyIndicator {
                    objectName: "backupIndicator"
                    visible: screenState.backupBusy
                    running: visible
                    implicitWidth: 32
                    implicitHeight: 32
                    Material.accent: AppPalette.onBrand
                    ToolTip.visible: visible && backupHover.hovered
                    ToolTip.text: "Backing up your records"
                    HoverHandler { id: backupHover }
                }
                ToolButton {
                    id: searchButton
                    objectName: "searchButton"
                    visible: screenState.selectedTabIndex === 0
                    Accessible.name: "Search by date"
                    contentItem: AppIcon { name: "search"; color: AppPalette.onBrand }
                    onClicked: page.openDateSearch()
                }
                // The drop-downs of the Weekly and Monthly tabs, which the first frame does not show:
                // made with the other deferred parts (below), or at once when their tab is chosen.
                // qmllint disable unqualified
                Loader {
                    visible: screenState.selectedTabIndex === 1
                    active: page.headerBoxesWanted
                    Layout.maximumWidth: Math.max(140, page.width - 260)
                    sourceComponent: HeaderComboBox {
                        id: weekBox
                        objectName: "weekBox"
                        model: screenState.weekOptions
                        textRole: "label"
                        displayText: "Select Week"
                        currentIndex: -1
                        onActivated: (index) => {
                            screenState.selectWeek(screenState.weekOptions[index].value)
                            weekBox.currentIndex = -1
                        }
                    }
                }
                Loader {
                    visible: screenState.selectedTabIndex === 2
                    active: page.headerBoxesWanted
                    Layout.maximumWidth: Math.max(140, page.width - 260)
                    sourceComponent: HeaderComboBox {
                        objectName: "monthBox"
                        model: screenState.monthOptions
                        textRole: "label"
                        currentIndex: screenState.monthOptionIndex
                        displayText: currentIndex >= 0 ? currentText : "Select Month"
                        onActivated: (index) => screenState.selectMonth(screenState.monthOptions[index].value)
                    }
                }
                // qmllint enable unqualified
                Button {
                    id: viewAllButton
                    objectName: "viewAllButton"
                    text: "View All"
                    flat: true
                    visible: screenState.showViewAll
                    onClicked: screenState.viewAll()
                    contentItem: Label {
                        textFormat: Text.PlainText
                        text: viewAllButton.text
                        font: viewAllButton.font
                        color: AppPalette.onBrand
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
            TabBar {
                id: tabBar
                objectName: "tabBar"
                Layout.fillWidth: true
                currentIndex: swipe.currentIndex
                background: Item {}
                // The delegate reads ids from outside it, which Qt 6.4's qmllint reports as unqualified.
                // qmllint disable unqualified
                Repeater {
                    model: ["All", "Weekly", "Monthly"]
                    TabButton {
                        id: tabButton
                        required property string modelData
                        objectName: "tab" + modelData
                        text: modelData
                        focusPolicy: Qt.StrongFocus
                        // Left and Right move along the tabs, choosing as they go.
                        Keys.onLeftPressed: page.stepTab(-1)
                        Keys.onRightPressed: page.stepTab(1)
                        // On to the shown tab's cards, built as they are reached.
                        Keys.onTabPressed: (event) => event.accepted = !changesOff.visible && page.currentTab().focusFirstCard()
                        Keys.onPressed: (event) => {
                            if (event.key === Qt.Key_PageDown)
                                event.accepted = page.currentTab().focusFirstCard()
                        }
                        contentItem: Label {
                            textFormat: Text.PlainText
                            text: tabButton.text.toUpperCase()
                            font.bold: true
                            color: tabButton.checked ? AppPalette.onBrand : AppPalette.onBrandMuted
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
                // qmllint enable unqualified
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
    // What the load waits for (the account's session, or the records).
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

    // Why adding, editing and deleting are off, for as long as they are.
    ChangesOffNotice {
        id: changesOff
        anchors.top: parent.top
        width: parent.width
        visible: !screenState.isLoading && !screenState.canChange
        height: visible ? implicitHeight : 0
        text: screenState.changeRefusal
        canRetry: screenState.loadFailed
        onRetry: screenState.reload()
    }

    SwipeView {
        id: swipe
        objectName: "tabViews"
        anchors.top: changesOff.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !screenState.isLoading
        currentIndex: tabBar.currentIndex
        onCurrentIndexChanged: screenState.selectedTabIndex = currentIndex
        // Not a stop of its own (it draws no focus): Tab and Shift+Tab that reach it from a tab's
        // content go on to the screen, which sends them to the first and the last control.
        activeFocusOnTab: false

        // The delegate reads ids from outside it, which Qt 6.4's qmllint reports as unqualified.
        // qmllint disable unqualified
        Repeater {
            model: 3
            TabContent {
                required property int index
                tabIndex: index
                // The tabs beside the shown one stay laid out for swiping but out of the keys' way:
                // Tab never reaches a card that cannot be seen.
                enabled: SwipeView.isCurrentItem
                screen: screenState
                appState: page.appState
                onDeleteRequested: (key) => page.parts().deleteDialog.ask(key)
                onSaveRequested: (key) => screenState.startDailyReceipt(key)
                onEditRequested: (key) => page.openEditPage(key)
                onFocusLeft: (forward) => page.focusOutOfCards(forward)
                bottomClearance: bottomArea.visible ? floatingButton.height / 2 + 10 : 0
            }
        }
        // qmllint enable unqualified
    }

    // The bottom bar with the grand total and, docked in a notch at its centre, the floating button.
    // Both are absent while a date is selected.
    footer: Item {
        id: bottomArea
        visible: !screenState.hasSelectedDate
        implicitHeight: visible ? Math.max(44, (page.Window.height > 0 ? page.Window.height : page.height) * 0.08) : 0
        readonly property real textSize: Math.max(12, (page.Window.width > 0 ? page.Window.width : page.width) * 0.04)

        Rectangle {
            id: bottomBar
            objectName: "bottomBar"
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
                    minimumPixelSize: 10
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
                    minimumPixelSize: 10
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    Layout.leftMargin: 40
                    Layout.rightMargin: 8
                }
            }
        }

        // The notch: a ring of the page colour around the floating button.
        Rectangle {
            visible: floatingPlace.visible
            width: floatingPlace.width + 12
            height: width
            radius: width / 2
            color: AppPalette.background
            anchors.centerIn: floatingPlace
        }
        // A disabled button gets no hover events; its place does, and names the reason.
        Item {
            id: floatingPlace
            visible: !screenState.isLoading
            width: 60
            height: 60
            x: (parent.width - width) / 2
            y: -height / 2
            HoverHandler { id: floatingHover }
            PlainToolTip {
                visible: floatingHover.hovered && !floatingButton.enabled
                text: screenState.changeRefusal
            }
            RoundButton {
                id: floatingButton
                objectName: "floatingButton"
                anchors.fill: parent
                // Receipts only read the book; adding needs a book that can take changes.
                enabled: screenState.selectedTabIndex !== 0 || screenState.canChange
                Accessible.name: screenState.selectedTabIndex === 0 ? "Add an entry" : "Prepare the receipt"
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                // Back to the shown tab's last card, built if need be.
                Keys.onBacktabPressed: (event) => event.accepted = page.currentTab().focusLastCard()
                Accessible.description: enabled ? "" : screenState.changeRefusal
                background: Rectangle {
                    radius: width / 2
                    opacity: floatingButton.enabled ? 1 : 0.45
                    color: AppPalette.accent
                }
                contentItem: AppIcon {
                    name: screenState.selectedTabIndex === 0 ? "add" : "save"
                    color: AppPalette.onAccent
                    size: 26
                }
                onClicked: {
                    if (screenState.selectedTabIndex === 0)
                        page.openAddDialog()
                    else if (screenState.selectedTabIndex === 1)
                        screenState.startWeeklyReceipt()
                    else
                        screenState.startMonthlyReceipt()
                }
            }
        }
    }

    MessageBar {
        id: messageBar
        // A screen pushed over this one would have the bar drawn over its own controls.
        held: page.covered || (page.StackView.view !== null && page.StackView.status !== StackView.Active)
        // Above the bottom bar and the floating button docked in it.
        bottomClearance: bottomArea.visible ? bottomArea.height + floatingButton.height / 2 : 0
    }

    // The parts the tabs' first frame does not show: made when one of them is first asked for, so
    // that neither the start's frames nor its memory pay for a drawer or a dialog never opened; at
    // once when the screen is not made at start (tests, tools).
    Loader {
        id: partsLoader
        anchors.fill: parent
        active: !page.lazyParts || page.partsAsked
        // The parts read ids from outside them, which Qt 6.4's qmllint reports as unqualified.
        // qmllint disable unqualified
        sourceComponent: Item {
            readonly property alias drawer: drawer
            readonly property alias addDialog: addDialog
            readonly property alias datePicker: datePicker
            readonly property alias deleteDialog: deleteDialog
            readonly property alias loaderPopup: loaderPopup
            readonly property alias showcase: showcase

            NavigationDrawer {
                id: drawer
                width: Math.min(page.width * 0.8, 320)
                height: page.height
                shell: shellState
                appState: page.appState
                appVersion: screenState.appVersion
                onSheetsRequested: page.openSheets()
                onCashBookRequested: page.openCashBook()
                onInsightsRequested: page.openInsights()
                onAccountRequested: page.openAccountScreen()
                onImportExportRequested: page.openImportExport()
                onRestoreRequested: page.openRestore()
                onClosed: page.showcaseIfWaiting()
            }

            AddEntryDialog {
                id: addDialog
                screen: screenState
            }

            DatePickerDialog {
                id: datePicker
                objectName: "searchDatePicker"
                property string pickedKey
                onAboutToShow: pickedKey = ""
                onPicked: (key) => {
                    pickedKey = key
                    screenState.selectDate(key)
                }
                // The focus lands where it can be seen: the searched date's card, once the dialog
                // has given it back.
                onClosed: {
                    if (pickedKey !== "")
                        page.focusSearchedDate(pickedKey)
                    else if (!page.Window.activeFocusItem || page.Window.activeFocusItem.visualFocus !== true)
                        searchButton.forceActiveFocus(Qt.TabFocusReason)
                }
            }

            // Deleting a date cannot be undone: Cancel is the default, only a click on "Delete All" deletes.
            ConfirmDialog {
                id: deleteDialog
                objectName: "deleteDialog"
                property string dateKey
                function ask(key) {
                    dateKey = key
                    open()
                }
                title: "Clear Data"
                iconName: "sweep"
                text: "Are you sure you want to delete all items for this date? This action cannot be undone."
                confirmText: "Delete All"
                destructive: true
                cancelName: "cancelDeleteButton"
                confirmName: "deleteAllButton"
                onAccepted: screenState.deleteAllItems(dateKey)
            }

            // The busy indicator while a receipt is prepared; it cannot be dismissed.
            Popup {
                id: loaderPopup
                objectName: "loaderPopup"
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

            ShowcaseHost {
                id: showcase
                onClosed: page.forceActiveFocus()
            }
        }
        // qmllint enable unqualified
    }
}
