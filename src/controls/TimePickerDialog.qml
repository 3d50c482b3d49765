import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A time-of-day picker in the 12-hour form "hh:mm a". Tab moves between hour, minute and AM/PM;
// Enter confirms, Escape cancels.
Dialog {
    id: dialog
    objectName: "timePicker"

    signal picked(string text)

    function pad(n) { return n.toString().padStart(2, "0") }
    // Opens at the time given as "hh:mm a" (the caller passes the current time).
    function openAt(text) {
        const m = /^(\d{1,2}):(\d{2}) ?(AM|PM)$/i.exec(text || "")
        hour.value = m ? Number(m[1]) : 12
        minute.value = m ? Number(m[2]) : 0
        pm.checked = m ? m[3].toUpperCase() === "PM" : false
        open()
        hour.forceActiveFocus()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    title: "Select time"
    background: Rectangle {
        radius: 8
        color: Material.dialogColor
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
    }
    standardButtons: Dialog.Cancel | Dialog.Ok
    onAccepted: picked(pad(hour.value) + ":" + pad(minute.value) + " " + (pm.checked ? "PM" : "AM"))

    contentItem: RowLayout {
        spacing: 8
        Keys.onReturnPressed: dialog.accept()
        Keys.onEnterPressed: dialog.accept()
        SpinBox {
            id: hour
            objectName: "hourSpin"
            from: 1
            to: 12
            editable: true
            wrap: true
            textFromValue: function (value) { return dialog.pad(value) }
            Keys.onReturnPressed: dialog.accept()
        }
        Label { text: ":" }
        SpinBox {
            id: minute
            objectName: "minuteSpin"
            from: 0
            to: 59
            editable: true
            wrap: true
            textFromValue: function (value) { return dialog.pad(value) }
            Keys.onReturnPressed: dialog.accept()
        }
        Switch {
            id: pm
            objectName: "pmSwitch"
            text: checked ? "PM" : "AM"
        }
    }
}
