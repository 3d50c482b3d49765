import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallovan

// The cash book's add dialog: the amount and the remark of one transaction, cash in ("credit") or
// cash out ("debit").
AppDialog {
    id: dialog

    property CreditDebitPageState screen
    property string type: "credit"
    readonly property bool credit: type === "credit"
    property string amountError

    // A transaction was added; it is the newest.
    signal added()

    function openFor(kind) {
        type = kind
        amountError = ""
        amountField.text = ""
        remarkField.text = ""
        open()
        amountField.forceActiveFocus()
    }

    function submit() {
        // A refused amount leaves the dialog open with what was typed, and says why.
        amountError = screen.amountProblem(amountField.text)
        if (amountError === "" && screen.addTransaction(type, amountField.text, remarkField.text)) {
            close()
            added()
        }
    }

    padding: 20

    header: DialogTitle {
        iconName: dialog.credit ? "add_circle" : "remove_circle"
        text: dialog.credit ? "Cash IN" : "Cash OUT"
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
                KeyNavigation.tab: addButtons.cancelButton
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
}
