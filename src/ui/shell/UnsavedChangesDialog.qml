import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Tallovan

// Asked when the window closes while some changes could not be saved: they exist only in this
// window. "Keep open" is the default (it has the focus; Escape and Return keep the window);
// "Save a copy…" writes them to a CSV file the user picks, which Import takes back.
AppDialog {
    id: dialog
    objectName: "unsavedDialog"

    property TallovanState screen
    signal closeAnyway()

    maxWidth: 440
    closesOutside: false
    cancelFirst: true
    title: "Unsaved Changes"
    onOpened: copyResult.text = ""

    header: DialogTitle {
        banded: false
        iconName: "save"
        iconColor: AppPalette.danger
        text: dialog.title
    }
    contentItem: ColumnLayout {
        spacing: 12
        Label {
            objectName: "unsavedText"
            Layout.fillWidth: true
            text: (dialog.screen ? dialog.screen.unsavedText : "")
                  + ". It is kept only in this window: closing loses it."
            textFormat: Text.PlainText
            color: AppPalette.onSurface
            wrapMode: Text.Wrap
        }
        Button {
            id: saveCopyButton
            objectName: "saveCopyButton"
            text: "Save a copy…"
            Accessible.name: "Save a copy of the unsaved changes"
            onClicked: copyDialog.open()
            contentItem: Label {
                textFormat: Text.PlainText
                text: saveCopyButton.text
                font: saveCopyButton.font
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
        Label {
            id: copyResult
            objectName: "copyResult"
            Layout.fillWidth: true
            visible: text.length > 0
            textFormat: Text.PlainText
            color: AppPalette.onSurface
            wrapMode: Text.Wrap
        }
    }
    footer: DialogButtons {
        id: buttons
        cancelText: "Keep open"
        confirmText: "Close anyway"
        destructive: true
        cancelName: "keepOpenButton"
        confirmName: "closeAnywayButton"
        onCancelled: dialog.reject()
        onConfirmed: {
            dialog.accept()
            dialog.closeAnyway()
        }
    }

    FileDialog {
        id: copyDialog
        objectName: "unsavedCopyDialog"
        title: "Save a copy of the unsaved changes"
        fileMode: FileDialog.SaveFile
        defaultSuffix: "csv"
        nameFilters: ["CSV files (*.csv)", "All files (*)"]
        onAccepted: {
            const error = dialog.screen.saveUnsavedCopy(selectedFile)
            copyResult.text = error.length > 0 ? "Could not save the copy: " + error
                                               : "Saved a copy. Import it (Import / Export, daily) once the records can be saved again."
        }
    }
}
