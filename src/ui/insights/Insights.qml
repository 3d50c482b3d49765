import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallovan

// Its delegates read ids from outside them, which Qt 6.4's qmllint reports as unqualified
// (6.4 has no "pragma ComponentBehavior: Bound").
// qmllint disable unqualified
// Where the money went: a month or a year of the daily book as day and month bars, the items that
// cost most, the cash book's flow over the year and a search of the year's items. Everything is
// worked out by the state; the screen follows the book as it changes.
Page {
    id: page
    objectName: "insightsPage"
    // What a screen reader calls the screen (a page draws no title of its own).
    title: "Insights"

    property alias screen: screenState
    property alias book: screenState.book
    // The charts and tables keep to a readable width on a wide window.
    readonly property real readableWidth: Math.min(width - 24, 1100)
    readonly property bool active: page.StackView.status === StackView.Active || page.StackView.view === null

    // A day bar's date, to be shown on the main screen; a search result's, to be edited.
    signal dateRequested(string dateKey)
    signal editRequested(string dateKey)

    // Whether `item` shows whole in the scrolling content (`scrolled`: the scroll position, passed
    // so that a binding follows it): a row's tip shows only then.
    function inView(item, scrolled) {
        const top = item.mapToItem(flick, 0, 0).y
        return scrolled !== undefined && top >= 0 && top + item.height <= flick.height
    }
    function close() {
        if (page.StackView.view)
            page.StackView.view.pop()
    }

    InsightsState {
        id: screenState
        onMessageRequested: (text, durationMs, darkBlue) => messageBar.show(text, durationMs, darkBlue)
    }

    Shortcut { sequences: ["PgUp", "Alt+Left"]; enabled: page.active; onActivated: screenState.back() }
    Shortcut { sequences: ["PgDown", "Alt+Right"]; enabled: page.active; onActivated: screenState.forward() }
    Shortcut { sequence: "Ctrl+1"; enabled: page.active; onActivated: screenState.yearly = false }
    Shortcut { sequence: "Ctrl+2"; enabled: page.active; onActivated: screenState.yearly = true }
    Shortcut { sequence: "Escape"; enabled: page.active; onActivated: page.close() }

    StackView.onActivated: dayChart.visible ? dayChart.forceActiveFocus() : periodSwitch.forceActiveFocus()

    // A heading above a part of the screen.
    component Heading: Label {
        textFormat: Text.PlainText
        color: AppPalette.onBackground
        font.pixelSize: 17
        font.bold: true
        Layout.topMargin: 14
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    // A short plain line in place of an empty chart.
    component EmptyNote: Label {
        textFormat: Text.PlainText
        color: AppPalette.muted
        font.pixelSize: 14
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 4
    }
    component PeriodTab: TabButton {
        id: tab
        focusPolicy: Qt.StrongFocus
        Accessible.name: text
        FocusRing { visible: tab.visualFocus }
        contentItem: Label {
            textFormat: Text.PlainText
            text: tab.text.toUpperCase()
            font.bold: true
            font.pixelSize: 13
            color: tab.checked ? AppPalette.accent : AppPalette.onBackground
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
    component Figure: ColumnLayout {
        property alias label: labelText.text
        property alias value: valueText.text
        property alias valueName: valueText.objectName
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
            color: AppPalette.onBrand
            font.pixelSize: 20
            font.bold: true
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Layout.minimumWidth: 0
        }
    }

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
                text: "Insights"
                color: AppPalette.onBrand
                font.family: "Cookie"
                font.pixelSize: 30
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "searchButton"
                Accessible.name: "Search items"
                ToolTip.visible: hovered
                ToolTip.text: "Search items"
                contentItem: AppIcon { name: "search"; color: AppPalette.onBrand }
                onClicked: {
                    flick.contentY = Math.max(0, flick.contentHeight - flick.height)
                    searchField.forceActiveFocus()
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The period's figures on the brand band.
        Rectangle {
            readonly property bool focusOnBrand: true
            objectName: "summaryBand"
            Layout.fillWidth: true
            implicitHeight: 72
            color: AppPalette.brand
            RowLayout {
                width: page.readableWidth
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Figure { label: "Total"; value: screenState.totalText; valueName: "totalText" }
                Figure { label: "Average per day"; value: screenState.averageText; valueName: "averageText" }
                Figure {
                    label: "Change"
                    value: screenState.changeText !== "" ? screenState.changeText : "–"
                    valueName: "changeText"
                }
            }
        }

        // The period bar: back, the period, forward, and month or year.
        RowLayout {
            Layout.maximumWidth: page.readableWidth
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            ToolButton {
                objectName: "prevButton"
                Accessible.name: "Previous period"
                enabled: screenState.canGoBack
                contentItem: AppIcon { name: "chevron_left"; color: AppPalette.onBackground; opacity: parent.enabled ? 1 : 0.4 }
                onClicked: screenState.back()
            }
            Label {
                objectName: "periodLabel"
                textFormat: Text.PlainText
                text: screenState.periodLabel
                color: AppPalette.onBackground
                font.pixelSize: 17
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "nextButton"
                Accessible.name: "Next period"
                enabled: screenState.canGoForward
                contentItem: AppIcon { name: "chevron_right"; color: AppPalette.onBackground; opacity: parent.enabled ? 1 : 0.4 }
                onClicked: screenState.forward()
            }
            TabBar {
                id: periodSwitch
                objectName: "periodSwitch"
                currentIndex: screenState.yearly ? 1 : 0
                Layout.preferredWidth: 150
                background: Rectangle { color: "transparent" }
                PeriodTab {
                    objectName: "monthButton"
                    text: "Month"
                    onClicked: screenState.yearly = false
                }
                PeriodTab {
                    objectName: "yearButton"
                    text: "Year"
                    onClicked: screenState.yearly = true
                }
            }
        }

        Flickable {
            id: flick
            objectName: "insightsFlick"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: content.implicitHeight + 24
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            FocusFollower { flickable: flick }

            ColumnLayout {
                id: content
                width: page.readableWidth
                x: (flick.width - width) / 2
                spacing: 6

                EmptyNote {
                    objectName: "emptyNote"
                    visible: !screenState.hasSpending
                    text: screenState.emptyText
                    font.pixelSize: 16
                    Layout.topMargin: 14
                }

                Heading {
                    visible: dayChart.visible
                    text: "Spending per day"
                }
                InsightsBarChart {
                    id: dayChart
                    objectName: "dayChart"
                    chartName: "Spending per day of " + screenState.periodLabel
                    barName: "dayBar"
                    visible: !screenState.yearly && screenState.hasSpending
                    model: screenState.dayBars
                    viewport: flick
                    Layout.fillWidth: true
                    Layout.preferredHeight: 180
                    onActivated: index => page.dateRequested(screenState.dayBars.value(index, "dateKey"))
                }

                Heading {
                    text: screenState.yearly ? "Months of " + screenState.year : "The last 12 months"
                }
                EmptyNote {
                    objectName: "monthsEmptyNote"
                    visible: !screenState.hasMonthSpending
                    text: "No spending in the 12 months up to " + screenState.periodLabel
                }
                InsightsBarChart {
                    id: monthChart
                    objectName: "monthChart"
                    chartName: "Spending per month, " + screenState.monthAverageText
                    barName: "monthBar"
                    visible: screenState.hasMonthSpending
                    minBarWidth: 26
                    model: screenState.monthBars
                    viewport: flick
                    averageFraction: screenState.monthAverageFraction
                    averageText: screenState.monthAverageText
                    Layout.fillWidth: true
                    Layout.preferredHeight: 160
                    onActivated: index => screenState.showMonth(screenState.monthBars.value(index, "year"),
                                                                screenState.monthBars.value(index, "month"))
                }

                Heading {
                    visible: screenState.hasSpending
                    text: "What cost most"
                }
                ListView {
                    id: topList
                    objectName: "topItemsList"
                    visible: screenState.hasSpending
                    model: screenState.topItems
                    interactive: false
                    activeFocusOnTab: true
                    keyNavigationEnabled: true
                    highlightMoveDuration: 0
                    implicitHeight: contentHeight
                    Layout.fillWidth: true
                    Accessible.role: Accessible.List
                    Accessible.name: "What cost most"
                    delegate: Item {
                        id: row
                        required property int index
                        required property string name
                        required property string countText
                        required property string totalText
                        required property string shareText
                        required property real fraction
                        required property string accessibleText
                        objectName: "topItem_" + index
                        width: topList.width
                        height: 40
                        Accessible.role: Accessible.ListItem
                        Accessible.name: accessibleText
                        Accessible.focusable: true
                        Accessible.focused: activeFocus
                        readonly property bool lit: rowHover.hovered || (ListView.isCurrentItem && topList.activeFocus)
                        Rectangle {
                            anchors.fill: parent
                            color: row.lit ? AppPalette.highlight : "transparent"
                            radius: 6
                        }
                        // The share of the period's total, as a bar beneath the texts.
                        Rectangle {
                            anchors.left: parent.left
                            anchors.bottom: parent.bottom
                            anchors.leftMargin: 8
                            anchors.bottomMargin: 3
                            height: 4
                            radius: 2
                            width: Math.max(2, row.fraction * (row.width - 16))
                            color: AppPalette.accent
                        }
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            spacing: 10
                            Label {
                                objectName: "topItemName"
                                textFormat: Text.PlainText
                                text: row.name
                                // Names of either direction start at the row's start.
                                horizontalAlignment: Text.AlignLeft
                                color: AppPalette.onBackground
                                font.pixelSize: 15
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            Label {
                                textFormat: Text.PlainText
                                text: row.countText
                                color: AppPalette.muted
                                font.pixelSize: 13
                            }
                            Label {
                                objectName: "topItemTotal"
                                textFormat: Text.PlainText
                                text: row.totalText
                                color: AppPalette.price
                                font.pixelSize: 15
                                font.bold: true
                                horizontalAlignment: Text.AlignRight
                                Layout.minimumWidth: 64
                            }
                            Label {
                                objectName: "topItemShare"
                                textFormat: Text.PlainText
                                text: row.shareText
                                color: AppPalette.muted
                                font.pixelSize: 13
                                horizontalAlignment: Text.AlignRight
                                Layout.minimumWidth: 40
                            }
                        }
                        FocusRing { visible: row.ListView.isCurrentItem && topList.activeFocus; inset: 0 }
                        HoverHandler { id: rowHover }
                        PlainToolTip { visible: row.lit && page.inView(row, flick.contentY); text: row.accessibleText }
                    }
                }

                Heading {
                    text: "Cash book in " + screenState.year
                }
                EmptyNote {
                    objectName: "cashNote"
                    visible: !screenState.hasCashFlow
                    text: screenState.cashError !== "" ? screenState.cashError
                        : !screenState.cashLoaded ? "Reading the cash book…"
                        : "No cash-book entries in " + screenState.year
                    color: screenState.cashError !== "" ? AppPalette.error : AppPalette.muted
                }
                ListView {
                    id: cashList
                    objectName: "cashFlowList"
                    visible: screenState.hasCashFlow
                    model: screenState.cashFlow
                    interactive: false
                    activeFocusOnTab: true
                    keyNavigationEnabled: true
                    highlightMoveDuration: 0
                    implicitHeight: contentHeight
                    Layout.fillWidth: true
                    Accessible.role: Accessible.Table
                    Accessible.name: "Cash book in " + screenState.year
                    // Four equal columns, the same in the header and the rows.
                    readonly property real columnWidth: (width - 16 - 3 * 8) / 4
                    header: RowLayout {
                        width: cashList.width
                        height: 28
                        spacing: 8
                        Repeater {
                            model: ["Month", "In", "Out", "Balance"]
                            Label {
                                required property string modelData
                                required property int index
                                textFormat: Text.PlainText
                                text: modelData
                                color: AppPalette.muted
                                font.pixelSize: 13
                                font.bold: true
                                horizontalAlignment: index === 0 ? Text.AlignLeft : Text.AlignRight
                                Layout.preferredWidth: cashList.columnWidth
                                Layout.leftMargin: index === 0 ? 8 : 0
                            }
                        }
                    }
                    delegate: Item {
                        id: cashRow
                        required property string monthText
                        required property string inText
                        required property string outText
                        required property string balanceText
                        required property string accessibleText
                        width: cashList.width
                        height: 30
                        Accessible.role: Accessible.Row
                        Accessible.name: accessibleText
                        Accessible.focusable: true
                        readonly property bool lit: cashHover.hovered || (ListView.isCurrentItem && cashList.activeFocus)
                        Rectangle { anchors.fill: parent; color: cashRow.lit ? AppPalette.highlight : "transparent"; radius: 6 }
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            spacing: 8
                            Label { textFormat: Text.PlainText; text: cashRow.monthText; color: AppPalette.onBackground; Layout.preferredWidth: cashList.columnWidth }
                            Label { textFormat: Text.PlainText; text: cashRow.inText; color: AppPalette.credit; horizontalAlignment: Text.AlignRight; Layout.preferredWidth: cashList.columnWidth }
                            Label { textFormat: Text.PlainText; text: cashRow.outText; color: AppPalette.debit; horizontalAlignment: Text.AlignRight; Layout.preferredWidth: cashList.columnWidth }
                            Label { textFormat: Text.PlainText; text: cashRow.balanceText; color: AppPalette.onBackground; font.bold: true; horizontalAlignment: Text.AlignRight; Layout.preferredWidth: cashList.columnWidth }
                        }
                        FocusRing { visible: cashRow.ListView.isCurrentItem && cashList.activeFocus; inset: 0 }
                        HoverHandler { id: cashHover }
                        PlainToolTip { visible: cashRow.lit && page.inView(cashRow, flick.contentY); text: cashRow.accessibleText }
                    }
                }

                Heading {
                    text: "Search " + screenState.year
                }
                TextField {
                    id: searchField
                    objectName: "searchField"
                    Layout.fillWidth: true
                    placeholderText: "Item name"
                    Accessible.name: "Search items of " + screenState.year
                    selectByMouse: true
                    onTextChanged: screenState.search.query = text
                    Keys.onDownPressed: if (searchList.count > 0) searchList.forceActiveFocus()
                    Keys.onReturnPressed: if (searchList.count > 0) page.editRequested(screenState.search.results.dateKeyAt(0))
                }
                Label {
                    objectName: "searchSummary"
                    visible: text !== ""
                    textFormat: Text.PlainText
                    text: screenState.search.summary
                    color: AppPalette.onBackground
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                SearchResultsList {
                    id: searchList
                    model: screenState.search.results
                    visible: count > 0
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(contentHeight, 320)
                    onOpened: key => page.editRequested(key)
                }
            }
        }
    }

    MessageBar {
        id: messageBar
        held: !page.active
    }
}
