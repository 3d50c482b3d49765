import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallovan

// A calendar date picker from the earliest date to today, opening at today. Keys are "yyyy-MM-dd";
// all date arithmetic is PickerLogic's. Arrow keys move the day, Page Up/Down the month, Enter
// confirms, Escape cancels.
AppDialog {
    id: dialog
    objectName: "datePicker"

    property string minKey: PickerLogic.earliestKey()
    property string maxKey
    property string todayKey
    property string currentKey
    property int shownYear
    property int shownMonth

    signal picked(string key)

    function openToday() {
        todayKey = PickerLogic.todayKey()
        maxKey = todayKey
        show(PickerLogic.clamp(todayKey, minKey, maxKey))
        open()
    }
    // Opens at that date (a date after today stays reachable).
    function openAt(key) {
        todayKey = PickerLogic.todayKey()
        maxKey = key > todayKey ? key : todayKey
        show(PickerLogic.clamp(key, minKey, maxKey))
        open()
    }
    function show(key) {
        currentKey = key
        showMonthOf(key)
    }
    function showMonthOf(key) {
        const parts = PickerLogic.dateParts(key)
        // Qt 6.4's qmllint knows no keys of a QVariantMap that C++ returns.
        shownYear = parts.year // qmllint disable type
        shownMonth = parts.month0
    }
    function moveBy(days) {
        const key = PickerLogic.shiftDay(currentKey, days)
        if (PickerLogic.isAllowed(key, minKey, maxKey))
            show(key)
    }
    function shiftMonth(delta) {
        const key = PickerLogic.shiftMonth(PickerLogic.keyOf(shownYear, shownMonth, 1), delta)
        if (PickerLogic.monthReachable(key, minKey, maxKey))
            showMonthOf(key)
    }

    maxWidth: 0
    title: "Select date"
    header: DialogTitle {
        banded: false
        iconName: "calendar"
        text: dialog.title
    }
    footer: DialogButtons {
        onCancelled: dialog.reject()
        onConfirmed: dialog.accept()
    }
    onAccepted: picked(currentKey)

    contentItem: FocusScope {
        focus: true
        implicitWidth: 320
        implicitHeight: pickerColumn.implicitHeight
        Keys.onLeftPressed: dialog.moveBy(-1)
        Keys.onRightPressed: dialog.moveBy(1)
        Keys.onUpPressed: dialog.moveBy(-7)
        Keys.onDownPressed: dialog.moveBy(7)
        Keys.onReturnPressed: dialog.accept()
        Keys.onEnterPressed: dialog.accept()
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_PageUp) { dialog.shiftMonth(-1); event.accepted = true }
            else if (event.key === Qt.Key_PageDown) { dialog.shiftMonth(1); event.accepted = true }
        }

        ColumnLayout {
            id: pickerColumn
            anchors.fill: parent
            focus: true
            RowLayout {
                Layout.fillWidth: true
                ToolButton {
                    objectName: "previousMonth"
                    focusPolicy: Qt.NoFocus
                    Accessible.name: "Previous month"
                    contentItem: AppIcon { name: "chevron_left"; color: AppPalette.onSurface }
                    onClicked: dialog.shiftMonth(-1)
                }
                Label {
                    objectName: "monthTitle"
                    textFormat: Text.PlainText
                    text: PickerLogic.monthTitle(dialog.shownYear, dialog.shownMonth)
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                ToolButton {
                    objectName: "nextMonth"
                    focusPolicy: Qt.NoFocus
                    Accessible.name: "Next month"
                    contentItem: AppIcon { name: "chevron_right"; color: AppPalette.onSurface }
                    onClicked: dialog.shiftMonth(1)
                }
            }
            // Qt 6.4's qmllint has no type for the calendar controls' locale property.
            // The style's headings take the window's text colour, unreadable on a dark dialog.
            DayOfWeekRow {
                id: weekdays
                objectName: "weekdayRow"
                locale: Qt.locale("en_US") // qmllint disable type
                Layout.fillWidth: true
                // qmllint disable unqualified
                delegate: Label {
                    required property string shortName
                    objectName: "weekday_" + shortName
                    textFormat: Text.PlainText
                    text: shortName
                    font.bold: true
                    color: AppPalette.muted
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                // qmllint enable unqualified
            }
            MonthGrid {
                id: grid
                objectName: "monthGrid"
                title: PickerLogic.monthTitle(dialog.shownYear, dialog.shownMonth)
                month: dialog.shownMonth
                year: dialog.shownYear
                locale: Qt.locale("en_US") // qmllint disable type
                Layout.fillWidth: true
                // The delegate reads ids from outside it, which Qt 6.4's qmllint reports as unqualified.
                // qmllint disable unqualified
                delegate: Rectangle {
                    id: dayCell
                    required property var model
                    readonly property string key: PickerLogic.keyOf(model.year, model.month, model.day)
                    readonly property bool inMonth: model.month === grid.month
                    readonly property bool enabledDay: inMonth && PickerLogic.isAllowed(key, dialog.minKey, dialog.maxKey)
                    readonly property bool chosen: inMonth && key === dialog.currentKey
                    readonly property bool isToday: inMonth && key === dialog.todayKey
                    objectName: "day_" + key
                    // A day is a choice of the month's days: named in full, and chosen or not.
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: inMonth ? PickerLogic.spokenDate(key) : ""
                    Accessible.checkable: inMonth
                    Accessible.checked: chosen
                    Accessible.ignored: !inMonth
                    Accessible.onPressAction: if (enabledDay) dialog.currentKey = key
                    Accessible.onToggleAction: if (enabledDay) dialog.currentKey = key
                    implicitWidth: 36
                    implicitHeight: 36
                    radius: 18
                    color: chosen ? AppPalette.accent : "transparent"
                    border.color: isToday && !chosen ? AppPalette.accent : "transparent"
                    border.width: 1
                    Label {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: dayCell.model.day
                        opacity: dayCell.enabledDay ? 1 : 0.3
                        color: dayCell.chosen ? AppPalette.onAccent : AppPalette.onSurface
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: dayCell.enabledDay
                        onClicked: dialog.currentKey = dayCell.key
                        onDoubleClicked: {
                            dialog.currentKey = dayCell.key
                            dialog.accept()
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
