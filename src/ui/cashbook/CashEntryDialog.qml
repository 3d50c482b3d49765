import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallovan

// The cash book's add and edit dialog: the amount, the remark, the date and the time of one
// transaction, cash in ("credit") or cash out ("debit"). A new one is dated now unless the user
// picks another date or time.
AppDialog {
    id: dialog

    property CreditDebitPageState screen
    property string type: "credit"
    readonly property bool credit: type === "credit"
    property string amountError
    // The position in the list of the transaction being edited; -1 while adding.
    property int editing: -1
    // A date or time was picked: the entry takes them rather than the moment of saving.
    property bool picked: false

    // A transaction was added.
    signal added()

    function openFor(kind) {
        type = kind
        editing = -1
        amountError = ""
        amountField.text = ""
        remarkField.text = ""
        dateField.text = screen.todayKey()
        timeField.text = screen.nowTimeText()
        picked = false
        open()
        amountField.forceActiveFocus()
    }
    function openToEdit(position) {
        const entry = screen.transactionAt(position)
        // Qt 6.4's qmllint knows no keys of a QVariantMap that C++ returns.
        if (entry.dateKey === undefined) // qmllint disable type
            return
        editing = position
        type = entry.credit ? "credit" : "debit"
        amountError = ""
        amountField.text = entry.amount
        remarkField.text = entry.remark
        dateField.text = entry.dateKey
        timeField.text = entry.timeText
        picked = true
        open()
        amountField.forceActiveFocus()
    }

    function submit() {
        // A refused amount leaves the dialog open with what was typed, and says why.
        amountError = screen.amountProblem(amountField.text)
        if (amountError !== "")
            return
        if (editing >= 0) {
            if (screen.editTransaction(editing, amountField.text, remarkField.text, dateField.text, timeField.text))
                close()
        } else if (screen.addTransaction(type, amountField.text, remarkField.text,
                                         picked ? dateField.text : "", picked ? timeField.text : "")) {
            close()
            added()
        }
    }

    padding: 20

    header: DialogTitle {
        iconName: dialog.credit ? "add_circle" : "remove_circle"
        text: (dialog.editing >= 0 ? "Edit " : "") + (dialog.credit ? "Cash IN" : "Cash OUT")
    }

    contentItem: ColumnLayout {
        spacing: 8
        Keys.onReturnPressed: dialog.submit()
        Keys.onEnterPressed: dialog.submit()
        RowLayout {
            AppIcon { name: "payments"; color: AppPalette.onSurface }
            FormField {
                id: amountField
                objectName: "amountField"
                label: "Amount"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                Layout.fillWidth: true
                KeyNavigation.tab: remarkField
                onTextEdited: dialog.amountError = ""
            }
        }
        Label {
            objectName: "amountError"
            text: dialog.amountError
            textFormat: Text.PlainText
            visible: text !== ""
            color: AppPalette.error
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        RowLayout {
            AppIcon { name: "note"; color: AppPalette.onSurface }
            FormField {
                id: remarkField
                objectName: "remarkField"
                label: "Remark / Reason"
                Layout.fillWidth: true
                KeyNavigation.tab: dateField
            }
        }
        RowLayout {
            AppIcon { name: "calendar"; color: AppPalette.onSurface }
            FormField {
                id: dateField
                objectName: "cashDateField"
                label: "Date"
                readOnly: true
                Layout.fillWidth: true
                KeyNavigation.tab: timeField
                Keys.onSpacePressed: datePicker.openAt(dateField.text)
                TapHandler { onTapped: datePicker.openAt(dateField.text) }
            }
        }
        RowLayout {
            AppIcon { name: "clock"; color: AppPalette.onSurface }
            FormField {
                id: timeField
                objectName: "cashTimeField"
                label: "Time"
                readOnly: true
                Layout.fillWidth: true
                KeyNavigation.tab: addButtons.cancelButton
                Keys.onSpacePressed: timePicker.openAt(timeField.text)
                TapHandler { onTapped: timePicker.openAt(timeField.text) }
            }
        }
    }

    footer: DialogButtons {
        id: addButtons
        confirmText: "Save Entry"
        confirmFill: dialog.credit ? AppPalette.creditFill : AppPalette.debitFill
        confirmInk: AppPalette.onFill
        cancelName: "cancelCashButton"
        confirmName: "saveEntryButton"
        onCancelled: dialog.close()
        onConfirmed: dialog.submit()
    }

    DatePickerDialog {
        id: datePicker
        onPicked: (key) => {
            dateField.text = key
            dialog.picked = true
        }
    }
    TimePickerDialog {
        id: timePicker
        onPicked: (text) => {
            timeField.text = text
            dialog.picked = true
        }
    }
}
