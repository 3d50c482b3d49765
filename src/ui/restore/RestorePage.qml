import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallovan

// The backups of the backup folder, newest first, with their date and what they hold. Restoring
// one asks first (Cancel is the default, Return never restores), backs up the current records,
// then puts the backup in place; the main screen reads its book again.
Page {
    id: page
    objectName: "restorePage"
    // What a screen reader calls the screen (a page draws no title of its own).
    title: "Restore from backup"

    property alias screen: screenState
    readonly property bool active: page.StackView.status === StackView.Active || page.StackView.view === null
    readonly property real readableWidth: Math.min(width, 760)

    signal restored()

    function close() {
        if (page.StackView.view)
            page.StackView.view.pop()
    }
    function askRestore(row, date) {
        if (!screenState.busy)
            confirmDialog.ask(row, date)
    }

    RestorePageState {
        id: screenState
        onMessageRequested: (text, durationMs, darkBlue) => messageBar.show(text, durationMs, darkBlue)
        onRestored: page.restored()
    }

    Shortcut { sequence: "Escape"; enabled: page.active && !confirmDialog.visible; onActivated: page.close() }

    background: Rectangle {
        color: AppPalette.background
    }

    header: Rectangle {
        readonly property bool focusOnBrand: true
        implicitHeight: 56
        color: AppPalette.brand
        Material.foreground: AppPalette.onBrand

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            spacing: 4
            ToolButton {
                objectName: "backButton"
                Accessible.name: "Back"
                contentItem: AppIcon { name: "back"; color: AppPalette.onBrand }
                onClicked: page.close()
            }
            Label {
                objectName: "titleLabel"
                textFormat: Text.PlainText
                text: "Restore from Backup"
                color: AppPalette.onBrand
                font.family: "Cookie"
                font.pixelSize: 30
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "backUpNowButton"
                enabled: !screenState.busy
                Accessible.name: "Back Up Now"
                ToolTip.visible: hovered
                ToolTip.text: "Back Up Now"
                contentItem: AppIcon { name: "save"; color: AppPalette.onBrand }
                onClicked: screenState.backUpNow()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Label {
            objectName: "folderLabel"
            textFormat: Text.PlainText
            text: "Backups in " + screenState.folder
            color: AppPalette.muted
            font.pixelSize: 13
            elide: Text.ElideMiddle
            Layout.fillWidth: true
            Layout.maximumWidth: page.readableWidth
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 12
        }

        Label {
            objectName: "emptyLabel"
            textFormat: Text.PlainText
            visible: list.count === 0 && !screenState.listing
            text: "No backups yet. One is made each day when Tallovan starts."
            color: AppPalette.muted
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Layout.margins: 24
        }

        ListView {
            id: list
            objectName: "backupList"
            model: screenState.backups
            clip: true
            spacing: 8
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.maximumWidth: page.readableWidth
            Layout.alignment: Qt.AlignHCenter
            ScrollBar.vertical: ScrollBar {}

            // qmllint disable unqualified
            delegate: ItemDelegate {
                id: row
                required property int index
                required property string date
                required property string counts
                required property string fileName
                required property string problem
                objectName: "backupRow_" + index
                width: ListView.view.width
                enabled: problem === ""
                Accessible.name: date + ", " + counts
                onClicked: page.askRestore(index, date)
                background: Rectangle {
                    color: AppPalette.card
                    border.width: row.visualFocus ? 2 : 1
                    border.color: row.visualFocus ? AppPalette.focus : AppPalette.border
                    radius: 8
                }
                contentItem: RowLayout {
                    spacing: 16
                    AppIcon {
                        name: "restore"
                        color: row.problem === "" ? AppPalette.accent : AppPalette.muted
                    }
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        Label {
                            objectName: "backupDate"
                            textFormat: Text.PlainText
                            text: row.date
                            color: AppPalette.onSurface
                            font.pixelSize: 16
                            font.bold: true
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Label {
                            objectName: "backupCounts"
                            textFormat: Text.PlainText
                            text: row.counts
                            color: row.problem === "" ? AppPalette.muted : AppPalette.error
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                        Label {
                            objectName: "backupFileName"
                            textFormat: Text.PlainText
                            text: row.fileName
                            color: AppPalette.muted
                            font.pixelSize: 11
                            elide: Text.ElideMiddle
                            Layout.fillWidth: true
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }
    }

    // Restoring replaces every record: Cancel is the default, only a click restores.
    ConfirmDialog {
        id: confirmDialog
        objectName: "restoreDialog"
        property int row: -1
        property string date
        function ask(index, when) {
            row = index
            date = when
            open()
        }
        title: "Restore Backup"
        iconName: "restore"
        text: "Replace all your records with the backup of " + date
              + "? Your current records are backed up first."
        confirmText: "Restore"
        destructive: true
        cancelName: "cancelRestoreButton"
        confirmName: "confirmRestoreButton"
        onAccepted: screenState.restore(row)
    }

    Popup {
        id: busyPopup
        objectName: "restoreBusy"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        visible: screenState.busy && !screenState.listing
        closePolicy: Popup.NoAutoClose
        background: Item {}
        Overlay.modal: Rectangle {
            color: AppPalette.dim
        }
        contentItem: FancyLoader {
            message: screenState.busyText
        }
    }

    MessageBar {
        id: messageBar
    }
}
