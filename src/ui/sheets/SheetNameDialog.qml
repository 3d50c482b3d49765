import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallovan

// "New Sheet" and "Rename Sheet": one name. A name the store would refuse is told under the field
// and the dialog stays; anything else closes it.
AppDialog {
    id: dialog

    property SheetManagerState screen
    property bool renaming: false
    property string error

    function openToCreate() {
        renaming = false
        error = ""
        nameField.text = ""
        open()
        nameField.forceActiveFocus()
    }
    function openToRename() {
        renaming = true
        error = ""
        nameField.text = screen.currentSheet
        open()
        nameField.forceActiveFocus()
        nameField.selectAll()
    }
    function confirm() {
        error = renaming ? screen.renameSheet(nameField.text) : screen.addSheet(nameField.text)
        if (error === "")
            close()
    }

    padding: 20

    header: DialogTitle {
        iconName: dialog.renaming ? "edit" : "playlist_add"
        text: dialog.renaming ? "Rename Sheet" : "New Sheet"
    }

    contentItem: ColumnLayout {
        spacing: 8
        Keys.onReturnPressed: dialog.confirm()
        Keys.onEnterPressed: dialog.confirm()
        Label {
            textFormat: Text.PlainText
            visible: dialog.renaming
            text: "Sheet Name"
            color: AppPalette.muted
            font.pixelSize: 12
        }
        TextField {
            id: nameField
            objectName: "sheetNameField"
            Accessible.name: dialog.renaming ? "Sheet Name" : "Sheet title"
            placeholderText: dialog.renaming ? "" : "Enter sheet title (e.g. Grocery)"
            placeholderTextColor: AppPalette.muted
            Layout.fillWidth: true
            onTextEdited: dialog.error = ""
        }
        Label {
            objectName: "sheetNameError"
            textFormat: Text.PlainText
            text: dialog.error
            visible: text !== ""
            color: AppPalette.error
            font.pixelSize: 12
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    footer: DialogButtons {
        confirmText: dialog.renaming ? "Save Changes" : "Create Sheet"
        cancelName: "cancelSheetNameButton"
        confirmName: "confirmSheetNameButton"
        onCancelled: dialog.close()
        onConfirmed: dialog.confirm()
    }
}
