import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallovan

// Its delegates read ids from outside them, which Qt 6.4's qmllint reports as unqualified
// (6.4 has no "pragma ComponentBehavior: Bound").
// qmllint disable unqualified
// The cash book: the totals of the chosen month, year or of all time, the transactions of that
// view, cash in and cash out, deleting, the view picker and the statement.
Page {
    id: page
    objectName: "creditDebitPage"
    // What a screen reader calls the screen (a page draws no title of its own).
    title: "Credit/Debit Book"

    property alias screen: screenState
    // The list and its bars keep to a readable width on a wide window.
    readonly property real readableWidth: Math.min(width, 760)
    readonly property bool active: page.StackView.status === StackView.Active || page.StackView.view === null
    readonly property bool dialogOpen: addDialog.visible || deleteDialog.visible || viewPicker.visible
    readonly property bool shortcutsOn: active && !dialogOpen
    readonly property string refusal: screenState.changeRefusal

    function close() {
        if (page.StackView.view)
            page.StackView.view.pop()
    }
    function openAdd(type) {
        if (screenState.canChange)
            addDialog.openFor(type)
    }
    function openEdit(position) {
        if (screenState.canChange && position >= 0 && position < list.count)
            addDialog.openToEdit(position)
    }
    function askDelete(position) {
        if (screenState.canChange && position >= 0 && position < list.count)
            deleteDialog.ask(position)
    }

    // A figure of the summary band: its label above its value.
    component Figure: ColumnLayout {
        property alias label: labelText.text
        property alias value: valueText.text
        property alias valueName: valueText.objectName
        property alias valueColor: valueText.color
        spacing: 2
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Label {
            id: labelText
            textFormat: Text.PlainText
            color: AppPalette.onBrandMuted
            font.pixelSize: 12
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            id: valueText
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.bold: true
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Layout.minimumWidth: 0
        }
    }
    component Sign: Label {
        textFormat: Text.PlainText
        color: AppPalette.onBrand
        font.pixelSize: 20
        font.bold: true
    }

    // A button of the bottom bar; the reason it is disabled shows when the pointer is over it.
    component CashButton: Item {
        id: cashButton
        property string text
        property string iconName
        property color fill
        property alias buttonName: button.objectName
        property bool allowed
        property string refusal
        signal activated()
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 1
        // A disabled button gets no hover events; its place does.
        HoverHandler { id: hover }
        PlainToolTip {
            visible: hover.hovered && !button.enabled
            text: cashButton.refusal
        }
        Button {
            id: button
            anchors.fill: parent
            enabled: cashButton.allowed
            Accessible.name: cashButton.text
            onClicked: cashButton.activated()
            background: Rectangle {
                radius: 8
                color: cashButton.fill
                opacity: button.enabled ? 1 : 0.45
                border.width: button.visualFocus ? 3 : 0
                border.color: AppPalette.focus
            }
            contentItem: RowLayout {
                spacing: 6
                Item { Layout.fillWidth: true }
                AppIcon { name: cashButton.iconName; color: AppPalette.onFill; size: 20 }
                Label {
                    textFormat: Text.PlainText
                    text: cashButton.text
                    color: AppPalette.onFill
                    font.bold: true
                    elide: Text.ElideRight
                    Layout.maximumWidth: button.availableWidth - 30
                }
                Item { Layout.fillWidth: true }
            }
        }
    }

    // Up, Down and Delete work on the cards as soon as the screen shows.
    StackView.onActivated: list.forceActiveFocus()

    CreditDebitPageState {
        id: screenState
        onMessageRequested: (text, durationMs, darkBlue) => messageBar.show(text, durationMs, darkBlue)
        onWarningRequested: text => messageBar.show(text, 8000, false, {"warning": true})
        onMessageWithdrawn: text => messageBar.withdrawMessage(text)
        onCloudLoadFailed: text => messageBar.show(text, -1, false,
                                                   {"actionText": "Retry", "action": () => screenState.reload()})
        onPreviewReady: preview => page.StackView.view.push(previewPage, {"preview": preview})
    }

    Shortcut { sequence: "Ctrl+I"; enabled: page.shortcutsOn; onActivated: page.openAdd("credit") }
    Shortcut { sequence: "Ctrl+O"; enabled: page.shortcutsOn; onActivated: page.openAdd("debit") }
    Shortcut { sequence: "Ctrl+P"; enabled: page.shortcutsOn; onActivated: screenState.generatePDF() }
    Shortcut { sequences: ["PgUp", "Alt+Left"]; enabled: page.shortcutsOn; onActivated: screenState.prevDate() }
    Shortcut { sequences: ["PgDown", "Alt+Right"]; enabled: page.shortcutsOn; onActivated: screenState.nextDate() }
    Shortcut { sequence: "Ctrl+1"; enabled: page.shortcutsOn; onActivated: screenState.chooseView(0) }
    Shortcut { sequence: "Ctrl+2"; enabled: page.shortcutsOn; onActivated: screenState.chooseView(1) }
    Shortcut { sequence: "Ctrl+3"; enabled: page.shortcutsOn; onActivated: screenState.chooseView(2) }
    Shortcut { sequence: "Delete"; enabled: page.shortcutsOn; onActivated: page.askDelete(list.currentIndex) }
    Shortcut { sequences: ["Return", "Enter"]; enabled: page.shortcutsOn && list.activeFocus; onActivated: page.openEdit(list.currentIndex) }
    Shortcut { sequence: "Escape"; enabled: page.shortcutsOn; onActivated: page.close() }

    background: Rectangle {
        color: AppPalette.background
    }

    header: Rectangle {
        readonly property bool focusOnBrand: true
        implicitHeight: 56
        color: AppPalette.brand
        Material.foreground: AppPalette.onBrand

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            spacing: 4
            ToolButton {
                objectName: "backButton"
                Accessible.name: "Back"
                contentItem: AppIcon { name: "back"; color: AppPalette.onBrand }
                onClicked: page.close()
            }
            Label {
                objectName: "titleLabel"
                textFormat: Text.PlainText
                text: "Credit/Debit Book"
                color: AppPalette.onBrand
                font.family: "Cookie"
                font.pixelSize: 30
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                id: statementButton
                objectName: "statementButton"
                Accessible.name: "View Statement"
                ToolTip.visible: hovered
                ToolTip.text: "View Statement"
                contentItem: AppIcon { name: "pdf"; color: AppPalette.onBrand }
                onClicked: screenState.generatePDF()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The summary band: what came in, what went out, what is left.
        // Narrow, it takes two lines: money in and out above, the balance below.
        Rectangle {
            readonly property bool focusOnBrand: true
            objectName: "summaryBand"
            Layout.fillWidth: true
            implicitHeight: Math.max(76, summary.implicitHeight + 20)
            color: AppPalette.brand

            GridLayout {
                id: summary
                readonly property bool narrow: page.readableWidth < 560
                width: page.readableWidth - 16
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.verticalCenter: parent.verticalCenter
                columns: narrow ? 3 : 5
                columnSpacing: 8
                rowSpacing: 6
                Figure {
                    label: "Cash In"
                    value: screenState.totalCreditText
                    valueName: "totalCredit"
                    valueColor: AppPalette.creditOnBrand
                }
                Sign { text: "-" }
                Figure {
                    label: "Cash Out"
                    value: screenState.totalDebitText
                    valueName: "totalDebit"
                    valueColor: AppPalette.debitOnBrand
                }
                Sign { objectName: "equalsSign"; text: "="; visible: !summary.narrow }
                // Narrow, the balance takes a row of its own and keeps its "=" in front.
                RowLayout {
                    Layout.columnSpan: summary.narrow ? 3 : 1
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 8
                    Sign { objectName: "narrowEqualsSign"; text: "="; visible: summary.narrow }
                    Figure {
                        label: "Balance"
                        value: screenState.balanceText
                        valueName: "balance"
                        valueColor: AppPalette.onBrand
                    }
                }
            }
        }

        // The period bar: back, the chip that opens the view picker, forward.
        RowLayout {
            Layout.maximumWidth: page.readableWidth
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            readonly property bool arrows: screenState.viewMode !== 2

            ToolButton {
                objectName: "prevButton"
                Accessible.name: "Previous period"
                visible: parent.arrows
                contentItem: AppIcon { name: "back"; color: AppPalette.onBackground }
                onClicked: screenState.prevDate()
            }
            Item {
                visible: !parent.arrows
                implicitWidth: 48
            }
            Item {
                Layout.fillWidth: true
                implicitHeight: chip.implicitHeight
                ItemDelegate {
                    id: chip
                    objectName: "periodChip"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width, implicitWidth)
                    Accessible.name: "Choose the view: " + screenState.periodLabel
                    leftPadding: 14
                    rightPadding: 10
                    background: Rectangle {
                        radius: height / 2
                        color: AppPalette.badge
                        border.width: chip.visualFocus ? 2 : 0
                        border.color: AppPalette.accent
                    }
                    contentItem: RowLayout {
                        spacing: 6
                        AppIcon { name: "calendar"; color: AppPalette.onBadge; size: 18 }
                        Label {
                            objectName: "periodLabel"
                            textFormat: Text.PlainText
                            text: screenState.periodLabel
                            color: AppPalette.onBadge
                            font.bold: true
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        AppIcon { name: "arrow_drop_down"; color: AppPalette.onBadge; size: 20 }
                    }
                    onClicked: viewPicker.open()
                }
            }
            ToolButton {
                objectName: "nextButton"
                Accessible.name: "Next period"
                visible: parent.arrows
                contentItem: AppIcon { name: "forward"; color: AppPalette.onBackground }
                onClicked: screenState.nextDate()
            }
            Item {
                visible: !parent.arrows
                implicitWidth: 48
            }
        }

        // The list area.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "loadingIndicator"
                anchors.centerIn: parent
                running: screenState.isLoading
                visible: running
            }

            ColumnLayout {
                objectName: "emptyState"
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 360)
                visible: !screenState.isLoading && screenState.isEmpty
                spacing: 8
                AppIcon {
                    name: "wallet"
                    size: 72
                    color: AppPalette.muted
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    objectName: "emptyTitle"
                    textFormat: Text.PlainText
                    text: "No transactions yet"
                    font.bold: true
                    font.pixelSize: 18
                    color: AppPalette.onBackground
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "emptySubtitle"
                    textFormat: Text.PlainText
                    text: screenState.emptySubtitle
                    color: AppPalette.muted
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }

            ListView {
                id: list
                objectName: "transactionList"
                width: page.readableWidth
                height: parent.height
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !screenState.isLoading && !screenState.isEmpty
                clip: true
                focus: true
                keyNavigationEnabled: true
                currentIndex: -1
                spacing: 8
                topMargin: 4
                bottomMargin: 12
                model: screenState.transactions
                ScrollBar.vertical: ScrollBar {}

                delegate: Item {
                    id: cardItem
                    required property int index
                    required property string remark
                    required property string dateText
                    required property string amountText
                    required property bool credit
                    required property string balanceText
                    width: ListView.view.width
                    implicitHeight: card.implicitHeight

                    Rectangle {
                        id: card
                        objectName: "transactionCard"
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        implicitHeight: cardRow.implicitHeight + 20
                        radius: 10
                        color: AppPalette.card
                        border.width: cardItem.ListView.isCurrentItem && list.activeFocus ? 2 : 1
                        border.color: cardItem.ListView.isCurrentItem && list.activeFocus ? AppPalette.accent
                                                                                         : AppPalette.border

                        TapHandler {
                            onTapped: list.currentIndex = cardItem.index
                            onDoubleTapped: page.openEdit(cardItem.index)
                        }

                        RowLayout {
                            id: cardRow
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 4
                            spacing: 12

                            Item {
                                implicitWidth: 40
                                implicitHeight: 40
                                Rectangle {
                                    anchors.fill: parent
                                    radius: width / 2
                                    color: cardItem.credit ? AppPalette.credit : AppPalette.debit
                                    opacity: 0.15
                                }
                                AppIcon {
                                    objectName: "badgeIcon"
                                    anchors.centerIn: parent
                                    name: cardItem.credit ? "arrow_downward" : "arrow_upward"
                                    color: cardItem.credit ? AppPalette.credit : AppPalette.debit
                                    size: 22
                                }
                            }
                            ColumnLayout {
                                spacing: 2
                                Layout.fillWidth: true
                                Label {
                                    id: remarkText
                                    objectName: "remark"
                                    textFormat: Text.PlainText
                                    text: cardItem.remark
                                    font.bold: true
                                    color: AppPalette.onBackground
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                    Layout.minimumWidth: 0
                                }
                                // Aligned with the remark, so a right-to-left remark and its date
                                // read as one block.
                                Label {
                                    objectName: "dateText"
                                    textFormat: Text.PlainText
                                    text: cardItem.dateText
                                    font.pixelSize: 12
                                    color: AppPalette.muted
                                    elide: Text.ElideRight
                                    horizontalAlignment: remarkText.effectiveHorizontalAlignment
                                    Layout.fillWidth: true
                                    Layout.minimumWidth: 0
                                }
                                Label {
                                    objectName: "balanceText"
                                    textFormat: Text.PlainText
                                    text: cardItem.balanceText
                                    visible: screenState.showRunningBalance
                                    font.pixelSize: 12
                                    font.bold: true
                                    color: AppPalette.muted
                                    elide: Text.ElideRight
                                    horizontalAlignment: remarkText.effectiveHorizontalAlignment
                                    Layout.fillWidth: true
                                    Layout.minimumWidth: 0
                                }
                            }
                            ColumnLayout {
                                spacing: 0
                                Label {
                                    objectName: "amountText"
                                    textFormat: Text.PlainText
                                    text: cardItem.amountText
                                    font.bold: true
                                    color: cardItem.credit ? AppPalette.credit : AppPalette.debit
                                    // A long amount shrinks inside its place beside the bin.
                                    fontSizeMode: Text.HorizontalFit
                                    minimumPixelSize: 9
                                    horizontalAlignment: Text.AlignRight
                                    Layout.maximumWidth: cardRow.width * 0.45
                                    Layout.alignment: Qt.AlignRight
                                    Layout.rightMargin: 8
                                }
                                RowLayout {
                                    spacing: 0
                                    Layout.alignment: Qt.AlignRight
                                    ToolButton {
                                        objectName: "editButton"
                                        Accessible.name: "Edit this transaction"
                                        enabled: screenState.canChange
                                        implicitWidth: 36
                                        implicitHeight: 32
                                        contentItem: AppIcon { name: "edit"; color: AppPalette.muted; size: 18 }
                                        onClicked: page.openEdit(cardItem.index)
                                    }
                                    ToolButton {
                                        objectName: "deleteButton"
                                        Accessible.name: "Delete this transaction"
                                        enabled: screenState.canChange
                                        implicitWidth: 36
                                        implicitHeight: 32
                                        Layout.alignment: Qt.AlignRight
                                        contentItem: AppIcon { name: "delete"; color: AppPalette.muted; size: 18 }
                                        onClicked: page.askDelete(cardItem.index)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // The bottom bar: cash out at the left, cash in at the right.
    footer: Rectangle {
        implicitHeight: 64
        color: AppPalette.surface
        Rectangle {
            anchors.top: parent.top
            width: parent.width
            height: 1
            color: AppPalette.border
        }

        RowLayout {
            width: page.readableWidth
            height: parent.height
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            anchors.margins: 10
            CashButton {
                allowed: screenState.canChange
                refusal: page.refusal
                onActivated: page.openAdd("debit")
                text: "Cash OUT (Debit)"
                iconName: "remove"
                fill: AppPalette.debitFill
                buttonName: "cashOutButton"
                Layout.leftMargin: 10
                Layout.topMargin: 10
                Layout.bottomMargin: 10
            }
            CashButton {
                allowed: screenState.canChange
                refusal: page.refusal
                onActivated: page.openAdd("credit")
                text: "Cash IN (Credit)"
                iconName: "add"
                fill: AppPalette.creditFill
                buttonName: "cashInButton"
                Layout.rightMargin: 10
                Layout.topMargin: 10
                Layout.bottomMargin: 10
            }
        }
    }

    CashEntryDialog {
        id: addDialog
        objectName: "cashDialog"
        screen: screenState
        onAdded: list.positionViewAtBeginning()
    }

    // Deleting cannot be undone: Cancel is the default, only a click on "Delete" deletes.
    ConfirmDialog {
        id: deleteDialog
        objectName: "deleteTransactionDialog"
        banded: true
        closesOutside: true
        property int position: -1
        function ask(at) {
            position = at
            open()
        }
        title: "Delete Entry?"
        iconName: "delete"
        text: "Are you sure you want to delete this transaction? This action cannot be undone."
        confirmText: "Delete"
        destructive: true
        cancelName: "cancelDeleteButton"
        confirmName: "confirmDeleteButton"
        onAccepted: screenState.deleteTransaction(position)
    }

    CashViewPicker {
        id: viewPicker
        objectName: "viewPicker"
        screen: screenState
    }

    MessageBar {
        id: messageBar
        held: !page.active
        bottomClearance: page.footer ? page.footer.height : 0
    }

    Component {
        id: previewPage
        PdfPreviewPage {}
    }
}
