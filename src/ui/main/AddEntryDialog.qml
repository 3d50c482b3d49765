import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallovan

// The add dialog: name, price, date and time; "Add Entry" validates, adds and waits for the save.
AppDialog {
    id: dialog
    objectName: "addEntryDialog"

    property TallovanState screen
    property string nameError
    property string priceError
    // Why the screen takes no entry now; what was typed stays in the fields.
    property string refusal
    property bool saving: false

    function openFresh() {
        nameField.text = ""
        priceField.text = ""
        dateField.text = screen.defaultEntryDate
        timeField.text = screen.currentTimeText()
        nameError = ""
        priceError = ""
        refusal = ""
        saving = false
        open()
        nameField.forceActiveFocus()
    }
    function submit() {
        if (saving)
            return
        saving = true // the save may end before submitEntry returns
        const result = screen.submitEntry(nameField.text, priceField.text, dateField.text, timeField.text)
        // Qt 6.4's qmllint knows no keys of a QVariantMap that C++ returns.
        nameError = result.nameError // qmllint disable type
        priceError = result.priceError
        refusal = result.refusal
        if (!result.accepted)
            saving = false
    }

    maxWidth: 440
    padding: 20

    Connections {
        target: dialog.screen
        function onEntrySaved() {
            // Stays "saving" until the dialog is opened afresh, so a late Return adds nothing.
            if (dialog.saving)
                dialog.close()
        }
    }

    header: DialogTitle {
        iconName: "add"
        text: "Add Entry"
    }

    contentItem: ColumnLayout {
        spacing: 4
        // Return in any field lands here (the fields pass it on): one submit per key press.
        Keys.onReturnPressed: dialog.submit()
        Keys.onEnterPressed: dialog.submit()

        Label {
            objectName: "refusalText"
            text: dialog.refusal
            textFormat: Text.PlainText
            visible: text !== ""
            color: AppPalette.error
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.bottomMargin: 8
        }

        RowLayout {
            AppIcon { name: "shopping_bag"; color: AppPalette.onSurface }
            FormField {
                id: nameField
                objectName: "nameField"
                label: "Item Name"
                // Nothing pasted is cut: a name over the limit is refused with a message.
                maximumLength: 2147483647
                Layout.fillWidth: true
                KeyNavigation.tab: priceField
            }
        }
        Label {
            objectName: "nameError"
            textFormat: Text.PlainText
            text: dialog.nameError
            visible: text !== ""
            color: AppPalette.error
            font.pixelSize: 12
            Layout.leftMargin: 34
        }
        RowLayout {
            AppIcon { name: "wallet"; color: AppPalette.onSurface }
            FormField {
                id: priceField
                objectName: "priceField"
                label: "Price"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                Layout.fillWidth: true
                KeyNavigation.tab: dateField
            }
        }
        Label {
            objectName: "priceError"
            textFormat: Text.PlainText
            text: dialog.priceError
            visible: text !== ""
            color: AppPalette.error
            font.pixelSize: 12
            Layout.leftMargin: 34
        }
        RowLayout {
            AppIcon { name: "calendar"; color: AppPalette.onSurface }
            FormField {
                id: dateField
                objectName: "dateField"
                label: "Date"
                readOnly: true
                Layout.fillWidth: true
                KeyNavigation.tab: timeField
                Keys.onSpacePressed: datePicker.openToday()
                TapHandler { onTapped: datePicker.openToday() }
            }
        }
        RowLayout {
            AppIcon { name: "clock"; color: AppPalette.onSurface }
            FormField {
                id: timeField
                objectName: "timeField"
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
        confirmText: "Add Entry"
        cancelName: "cancelAddButton"
        confirmName: "addEntryButton"
        onCancelled: dialog.close()
        onConfirmed: dialog.submit()
    }

    DatePickerDialog {
        id: datePicker
        onPicked: (key) => dateField.text = key
    }
    TimePickerDialog {
        id: timePicker
        onPicked: (text) => timeField.text = text
    }
}
