import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallovan

// The drawer's "Monthly budget…": a whole number of rupees, "Save" to set it, "Off" to clear it.
// A refused amount keeps the dialog open with the reason under the field.
AppDialog {
    id: dialog
    objectName: "monthlyBudgetDialog"

    property ShellState shell
    property string amountError

    function openFresh() {
        amountField.text = shell.monthlyBudget > 0 ? String(shell.monthlyBudget) : ""
        amountError = ""
        open()
        amountField.forceActiveFocus()
        amountField.selectAll()
    }
    function submit() {
        amountError = shell.submitMonthlyBudget(amountField.text)
        if (amountError === "")
            close()
    }

    maxWidth: 400
    padding: 20

    header: DialogTitle {
        iconName: "payments"
        text: "Monthly budget"
    }

    contentItem: ColumnLayout {
        spacing: 8
        Keys.onReturnPressed: dialog.submit()
        Keys.onEnterPressed: dialog.submit()

        Label {
            textFormat: Text.PlainText
            text: "The Monthly tab shows the month's spending against it, and the evening summary how much of it is used."
            color: AppPalette.onSurface
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        FormField {
            id: amountField
            objectName: "budgetField"
            label: "Budget per month"
            inputMethodHints: Qt.ImhDigitsOnly
            Layout.fillWidth: true
            Accessible.description: dialog.amountError
        }
        Label {
            objectName: "budgetError"
            textFormat: Text.PlainText
            text: dialog.amountError
            visible: text !== ""
            color: AppPalette.error
            font.pixelSize: 12
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    footer: DialogButtons {
        confirmText: "Save"
        cancelName: "cancelBudgetButton"
        confirmName: "saveBudgetButton"
        otherText: dialog.shell && dialog.shell.monthlyBudget > 0 ? "Off" : ""
        otherName: "budgetOffButton"
        onCancelled: dialog.close()
        onConfirmed: dialog.submit()
        onOtherChosen: {
            dialog.shell.turnOffMonthlyBudget()
            dialog.close()
        }
    }
}
