import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallovan

// A calendar date picker bounded by two date keys ("yyyy-MM-dd"). Arrow keys move the day, Page
// Up/Down the month, Enter confirms, Escape cancels.
Dialog {
    id: dialog
    objectName: "datePicker"

    property string initialKey
    property string minKey: "2022-01-01"
    property string maxKey
    // Formats a month title; given by the screen, which owns date formatting.
    property var monthTitle: function (year, month) { return year + "-" + (month + 1) }

    signal picked(string key)

    property date current: new Date()
    property int shownYear: current.getFullYear()
    property int shownMonth: current.getMonth()

    function keyOf(d) {
        const mm = (d.getMonth() + 1).toString().padStart(2, "0")
        const dd = d.getDate().toString().padStart(2, "0")
        return d.getFullYear() + "-" + mm + "-" + dd
    }
    function dateOf(key) {
        const p = key.split("-")
        return new Date(Number(p[0]), Number(p[1]) - 1, Number(p[2]))
    }
    function allowed(d) {
        const k = keyOf(d)
        return k >= minKey && k <= maxKey
    }
    function moveBy(days) {
        const d = new Date(current.getFullYear(), current.getMonth(), current.getDate() + days)
        if (allowed(d))
            show(d)
    }
    function show(d) {
        current = d
        shownYear = d.getFullYear()
        shownMonth = d.getMonth()
    }
    function openAt(key) {
        show(dateOf(key && key >= minKey && key <= maxKey ? key : maxKey))
        open()
    }
    function shiftMonth(delta) {
        const d = new Date(shownYear, shownMonth + delta, 1)
        if (keyOf(new Date(d.getFullYear(), d.getMonth() + 1, 0)) < minKey || keyOf(d) > maxKey)
            return
        shownYear = d.getFullYear()
        shownMonth = d.getMonth()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    title: "Select date"
    background: Rectangle {
        radius: 8
        color: Material.dialogColor
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
    }
    standardButtons: Dialog.Cancel | Dialog.Ok
    onAccepted: picked(keyOf(current))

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
                    contentItem: AppIcon { name: "chevron_left"; color: Material.foreground }
                    onClicked: dialog.shiftMonth(-1)
                }
                Label {
                    objectName: "monthTitle"
                    text: dialog.monthTitle(dialog.shownYear, dialog.shownMonth)
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                ToolButton {
                    objectName: "nextMonth"
                    focusPolicy: Qt.NoFocus
                    contentItem: AppIcon { name: "chevron_right"; color: Material.foreground }
                    onClicked: dialog.shiftMonth(1)
                }
            }
            DayOfWeekRow {
                locale: Qt.locale("en_US")
                Layout.fillWidth: true
            }
            MonthGrid {
                id: grid
                objectName: "monthGrid"
                month: dialog.shownMonth
                year: dialog.shownYear
                locale: Qt.locale("en_US")
                Layout.fillWidth: true
                delegate: Rectangle {
                    id: dayCell
                    required property var model
                    readonly property bool inMonth: model.month === grid.month
                    readonly property bool enabledDay: inMonth && dialog.allowed(model.date)
                    readonly property bool chosen: dialog.keyOf(model.date) === dialog.keyOf(dialog.current)
                    objectName: "day_" + dialog.keyOf(model.date)
                    implicitWidth: 36
                    implicitHeight: 36
                    radius: 18
                    color: chosen && inMonth ? Material.accent : "transparent"
                    Label {
                        anchors.centerIn: parent
                        text: dayCell.model.day
                        opacity: dayCell.enabledDay ? 1 : 0.3
                        color: dayCell.chosen && dayCell.inMonth ? "white" : Material.foreground
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: dayCell.enabledDay
                        onClicked: dialog.current = dayCell.model.date
                        onDoubleClicked: {
                            dialog.current = dayCell.model.date
                            dialog.accept()
                        }
                    }
                }
            }
        }
    }
}
