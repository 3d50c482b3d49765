import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallovan

// "Add Item" and "Edit Item": a name and a price. The confirm button closes the dialog; the state
// takes the input only when both fields are filled. While the screen refuses changes, or the price
// is beyond what an entry can hold, the dialog stays open with the reason, keeping what was typed.
AppDialog {
    id: dialog

    property SheetManagerState screen
    property bool editing: false
    property int position: -1
    property string refusal

    function openToAdd() {
        editing = false
        refusal = ""
        position = -1
        nameField.text = ""
        priceField.text = ""
        open()
        nameField.forceActiveFocus()
    }
    function openToEdit(row) {
        editing = true
        refusal = ""
        position = row
        nameField.text = screen.itemName(row)
        priceField.text = screen.itemPriceText(row)
        open()
        nameField.forceActiveFocus()
    }
    function confirm() {
        if (!screen.canChange) {
            refusal = screen.changeRefusal
            return
        }
        refusal = screen.priceProblem(priceField.text)
        if (refusal !== "")
            return
        if (editing)
            screen.editItem(position, nameField.text, priceField.text)
        else
            screen.addItem(nameField.text, priceField.text)
        close()
    }

    padding: 20

    header: DialogTitle {
        iconName: dialog.editing ? "edit" : "add"
        text: dialog.editing ? "Edit Item" : "Add Item"
    }

    contentItem: ColumnLayout {
        spacing: 8
        Keys.onReturnPressed: dialog.confirm()
        Keys.onEnterPressed: dialog.confirm()
        Label {
            objectName: "itemRefusal"
            text: dialog.refusal
            textFormat: Text.PlainText
            visible: text !== ""
            color: AppPalette.error
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Label {
            textFormat: Text.PlainText
            text: "Item Name"
            color: AppPalette.muted
            font.pixelSize: 12
        }
        TextField {
            id: nameField
            objectName: "itemNameField"
            Accessible.name: "Item Name"
            // Nothing pasted is cut: a name over the limit is refused with a message.
            maximumLength: 2147483647
            Layout.fillWidth: true
            KeyNavigation.tab: priceField
        }
        Label {
            textFormat: Text.PlainText
            text: "Price"
            color: AppPalette.muted
            font.pixelSize: 12
        }
        TextField {
            id: priceField
            objectName: "itemPriceField"
            Accessible.name: "Price"
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            Layout.fillWidth: true
            KeyNavigation.tab: nameField
        }
    }

    footer: DialogButtons {
        confirmText: dialog.editing ? "Save Changes" : "Add Item"
        cancelName: "cancelItemButton"
        confirmName: "confirmItemButton"
        onCancelled: dialog.close()
        onConfirmed: dialog.confirm()
    }
}
