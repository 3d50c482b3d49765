import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallovan

// A time-of-day picker in the 12-hour form "hh:mm a", opening at the current time. Tab moves between
// hour, minute and AM/PM; Enter confirms, Escape cancels.
AppDialog {
    id: dialog
    objectName: "timePicker"

    signal picked(string text)

    function openNow() {
        openAt(PickerLogic.currentTimeText())
    }
    // Opens at a time written "hh:mm a".
    function openAt(text) {
        const parts = PickerLogic.timeParts(text)
        // Qt 6.4's qmllint knows no keys of a QVariantMap that C++ returns.
        hour.value = parts.hour12 // qmllint disable type
        minute.value = parts.minute
        pm.checked = parts.pm
        open()
        hour.forceActiveFocus()
    }

    maxWidth: 0
    title: "Select time"
    header: DialogTitle {
        banded: false
        iconName: "clock"
        text: dialog.title
    }
    footer: DialogButtons {
        onCancelled: dialog.reject()
        onConfirmed: dialog.accept()
    }
    onAccepted: picked(PickerLogic.timeText(hour.value, minute.value, pm.checked))

    contentItem: RowLayout {
        spacing: 8
        Keys.onReturnPressed: dialog.accept()
        Keys.onEnterPressed: dialog.accept()
        SpinBox {
            id: hour
            objectName: "hourSpin"
            Accessible.name: "Hour"
            from: 1
            to: 12
            editable: true
            wrap: true
            textFromValue: function (value) { return PickerLogic.twoDigits(value) }
            Keys.onReturnPressed: dialog.accept()
        }
        Label { text: ":"; textFormat: Text.PlainText }
        SpinBox {
            id: minute
            objectName: "minuteSpin"
            Accessible.name: "Minute"
            from: 0
            to: 59
            editable: true
            wrap: true
            textFromValue: function (value) { return PickerLogic.twoDigits(value) }
            Keys.onReturnPressed: dialog.accept()
        }
        Switch {
            id: pm
            objectName: "pmSwitch"
            Accessible.name: "PM"
            text: checked ? "PM" : "AM"
            contentItem: Label {
                textFormat: Text.PlainText
                leftPadding: pm.indicator.width + pm.spacing
                text: pm.text
                font: pm.font
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
