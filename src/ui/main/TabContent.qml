import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallovan

// One of the three views: the welcome panel when the view is empty, else the header line and
// one card per date; on the Monthly tab the budget's bar above them while a budget is set.
Item {
    id: tab

    property TallovanState screen
    property MyAppState appState
    property int tabIndex: 0
    // How far the floating button reaches up over the bottom of the list.
    property real bottomClearance: 0
    readonly property DateCardModel cards: !screen ? null
                                          : tabIndex === 1 ? screen.weeklyCards
                                          : tabIndex === 2 ? screen.monthlyCards : screen.allCards

    signal deleteRequested(string key)
    signal saveRequested(string key)
    signal editRequested(string key)
    // Tab past the last card's last control, Shift+Tab before the first card's first.
    signal focusLeft(bool forward)

    // The card of row `index`, built (and scrolled to) if the list had not built it yet.
    function cardAt(index) {
        if (index < 0 || index >= list.count)
            return null
        let row = list.itemAtIndex(index)
        if (!row) {
            list.positionViewAtIndex(index, ListView.Contain)
            row = list.itemAtIndex(index)
        }
        return row ? row.card : null
    }
    // The keyboard focus on the first control of the first card from `index` on that has one
    // (backward: the last control of the last card up to `index`); false when there is none.
    function focusCard(index, forward, last) {
        for (let i = index; i >= 0 && i < list.count; i += forward ? 1 : -1) {
            const card = cardAt(i)
            const reason = forward ? Qt.TabFocusReason : Qt.BacktabFocusReason
            if (card && (last ? card.focusLast(reason) : card.focusFirst(reason)))
                return true
        }
        return false
    }
    function focusFirstCard() {
        return list.visible && focusCard(0, true, false)
    }
    function focusLastCard() {
        return list.visible && focusCard(list.count - 1, false, true)
    }
    // The card of `dateKey` in view and its first control focused; false when it is not listed.
    function focusDate(dateKey) {
        const index = tab.cards ? tab.cards.indexOf(dateKey) : -1
        return index >= 0 && focusCard(index, true, false)
    }

    objectName: "tabContent" + tabIndex

    // The Monthly tab's spending against the monthly budget, over the welcome panel or the cards.
    MonthlyBudgetBar {
        id: budgetBar
        anchors.left: parent.left
        anchors.right: parent.right
        screen: tab.tabIndex === 2 ? tab.screen : null
    }

    // The welcome panel.
    Column {
        objectName: "welcomePanel"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        spacing: 12
        visible: tab.cards.welcome

        AppIcon {
            id: welcomeIcon
            name: "wallet"
            size: 72
            color: AppPalette.welcome
            anchors.horizontalCenter: parent.horizontalCenter
            scale: 0
            // Targeted rather than `on scale`: qmllint refuses a value source beside the start value.
            NumberAnimation {
                target: welcomeIcon
                property: "scale"
                running: tab.cards.welcome
                from: 0
                to: 1
                duration: 1000
                easing.type: Easing.OutBack
            }
        }
        Label {
            textFormat: Text.PlainText
            text: "Welcome to Tallovan!"
            font.bold: true
            font.pixelSize: 26
            color: AppPalette.welcome
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Column {
            id: welcomeText
            spacing: 8
            width: parent.width
            opacity: 0
            NumberAnimation {
                target: welcomeText
                property: "opacity"
                running: tab.cards.welcome
                from: 0
                to: 1
                duration: 1000
            }
            Label {
                textFormat: Text.PlainText
                // Under a load that failed the book is not empty, just not read.
                text: tab.screen && tab.screen.loadFailed ? "Your expenses could not be loaded yet"
                                                          : "Start adding your expenses to\ntrack your daily spending"
                horizontalAlignment: Text.AlignHCenter
                width: parent.width
                color: AppPalette.onBackground
                opacity: 0.8
            }
            Label {
                textFormat: Text.PlainText
                objectName: "welcomeHint"
                // "+" is off while the book takes no change: say why instead.
                text: !tab.screen || tab.screen.canChange ? "Click the \"+\" button to add \nyour first item."
                                                          : tab.screen.changeRefusal
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                width: parent.width
                color: AppPalette.onBackground
                opacity: 0.8
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: budgetBar.visible ? budgetBar.height : 0
        visible: !tab.cards.welcome
        spacing: 0

        Label {
            objectName: "headerLine"
            textFormat: Text.PlainText
            text: tab.cards.header
            visible: text !== ""
            font.bold: true
            color: AppPalette.onBackground
            Layout.margins: 12
            Layout.bottomMargin: 0
        }
        Label {
            objectName: "noDataLabel"
            textFormat: Text.PlainText
            text: "No data added on this date."
            visible: tab.cards.count === 0
            color: AppPalette.onBackground
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Layout.topMargin: 32
        }
        // Keeps the header line and the message at the top when there is no list.
        Item {
            visible: !list.visible
            Layout.fillHeight: true
        }
        ListView {
            id: list
            objectName: "dateList"
            visible: tab.cards.count > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 12
            topMargin: 12
            bottomMargin: 96
            model: tab.cards
            ScrollBar.vertical: ScrollBar {}
            // The focused control is always in view, clear of the floating button over the bottom.
            FocusFollower {
                flickable: list
                bottomClearance: tab.bottomClearance
            }
            // The delegate reads ids from outside it, which Qt 6.4's qmllint reports as unqualified.
            // qmllint disable unqualified
            delegate: Item {
                id: row
                required property int index
                readonly property alias card: dateCard
                required property string dateKey
                required property string label
                required property string countText
                required property string total
                required property bool empty
                required property DailyItemsModel items
                width: list.width
                height: dateCard.implicitHeight
                DateCard {
                    id: dateCard
                    x: Math.max(12, (parent.width - width) / 2)
                    width: Math.min(parent.width - 24, 900)
                    screen: tab.screen
                    appState: tab.appState
                    dateKey: row.dateKey
                    label: row.label
                    countText: row.countText
                    total: row.total
                    empty: row.empty
                    items: row.items
                    onDeleteRequested: (key) => tab.deleteRequested(key)
                    onSaveRequested: (key) => tab.saveRequested(key)
                    onEditRequested: (key) => tab.editRequested(key)
                    onFocusLeft: (forward) => {
                        if (!tab.focusCard(row.index + (forward ? 1 : -1), forward, !forward))
                            tab.focusLeft(forward)
                    }
                    onCardStepped: (forward) => tab.focusCard(row.index + (forward ? 1 : -1), forward, false)
                }
            }
            // qmllint enable unqualified
        }
    }
}
