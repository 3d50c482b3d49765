import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Tallovan

// CSV files in and out: the records to move, the two buttons with their file dialogs, what the last
// run did and the rows it refused. Every rule is ImportExportState's; this file lays out and binds.
Page {
    id: page
    objectName: "importExportPage"

    property alias screen: screenState
    // Called when an import has written records (the main screen then reads its book again).
    // Records were added: the screen beneath reads its book again.
    signal imported()
    readonly property bool active: page.StackView.status === StackView.Active || page.StackView.view === null

    function close() {
        if (page.StackView.view)
            page.StackView.view.pop()
    }

    // A filled button in the accent colours (Material's own loses its ink under the brand colours).
    component FillButton: Button {
        id: fillButton
        property string iconName
        implicitHeight: 44
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        background: Rectangle {
            radius: 6
            color: AppPalette.accent
            opacity: fillButton.enabled ? 1 : 0.45
            border.width: fillButton.visualFocus ? 3 : 0
            border.color: AppPalette.focus
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: AppPalette.onAccent
                opacity: fillButton.pressed ? 0.2 : fillButton.hovered ? 0.1 : 0
            }
        }
        contentItem: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            AppIcon { name: fillButton.iconName; color: AppPalette.onAccent; size: 20 }
            Label {
                textFormat: Text.PlainText
                text: fillButton.text
                color: AppPalette.onAccent
                font.bold: true
                font.pixelSize: 15
            }
            Item { Layout.fillWidth: true }
        }
    }

    ImportExportState {
        id: screenState
        onSummaryChanged: {
            if (screenState.imported)
                page.imported()
        }
    }

    Shortcut { sequence: "Escape"; enabled: page.active; onActivated: page.close() }

    background: Rectangle {
        color: AppPalette.background
    }

    header: Rectangle {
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
                text: "Import / Export"
                color: AppPalette.onBrand
                font.family: "Cookie"
                font.pixelSize: 30
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }

    ColumnLayout {
        width: Math.min(page.width - 32, 640)
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 20
        anchors.bottomMargin: 16
        spacing: 14

        Label {
            textFormat: Text.PlainText
            text: "Records"
            color: AppPalette.muted
            font.pixelSize: 13
        }
        ComboBox {
            id: kindBox
            objectName: "kindBox"
            Accessible.name: "Records"
            model: ["Daily book", "Sheets", "Cash book"]
            currentIndex: screenState.kind
            enabled: !screenState.busy
            onActivated: index => screenState.kind = index
            Layout.fillWidth: true
            // qmllint disable unqualified
            delegate: MenuItem {
                id: kindOption
                required property int index
                required property string modelData
                width: ListView.view ? ListView.view.width : implicitWidth
                text: modelData
                highlighted: kindBox.highlightedIndex === index
                contentItem: Label {
                    textFormat: Text.PlainText
                    text: kindOption.text
                    font: kindOption.font
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }
            }
            // qmllint enable unqualified
        }
        Label {
            objectName: "columnsLabel"
            textFormat: Text.PlainText
            text: ["Columns: date, time, item, price",
                   "Columns: sheet, date, item, price, status",
                   "Columns: date, type, amount, remark"][screenState.kind]
            color: AppPalette.muted
            font.pixelSize: 13
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            FillButton {
                objectName: "exportButton"
                text: "Export…"
                iconName: "arrow_upward"
                enabled: !screenState.busy
                onClicked: exportDialog.open()
            }
            FillButton {
                objectName: "importButton"
                text: "Import…"
                iconName: "arrow_downward"
                enabled: !screenState.busy
                onClicked: importDialog.open()
            }
        }

        BusyIndicator {
            objectName: "busyIndicator"
            running: screenState.busy
            visible: running
            Layout.alignment: Qt.AlignHCenter
        }

        Label {
            objectName: "summaryText"
            textFormat: Text.PlainText
            text: screenState.summary
            visible: text !== ""
            color: AppPalette.onBackground
            font.pixelSize: 15
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        Button {
            id: goodRowsButton
            objectName: "goodRowsButton"
            visible: screenState.pendingGoodRows > 0
            enabled: !screenState.busy
            text: screenState.pendingGoodRows === 1 ? "Import the 1 good row only"
                                                    : "Import the " + screenState.pendingGoodRows + " good rows only"
            flat: true
            Material.foreground: AppPalette.accent
            onClicked: screenState.importGoodRows()
            contentItem: Label {
                textFormat: Text.PlainText
                text: goodRowsButton.text
                font: goodRowsButton.font
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }

        ListView {
            id: badRowsList
            objectName: "badRowsList"
            model: screenState.badRows
            visible: count > 0
            clip: true
            spacing: 2
            Layout.fillWidth: true
            Layout.fillHeight: true
            delegate: Label {
                required property string rowText
                textFormat: Text.PlainText
                width: ListView.view.width
                text: rowText
                color: AppPalette.error
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            ScrollBar.vertical: ScrollBar {}
        }
        Item {
            visible: !badRowsList.visible
            Layout.fillHeight: true
        }
    }

    FileDialog {
        id: exportDialog
        objectName: "exportDialog"
        title: "Export to a CSV file"
        fileMode: FileDialog.SaveFile
        defaultSuffix: "csv"
        nameFilters: ["CSV files (*.csv)", "All files (*)"]
        selectedFile: screenState.suggestedFile
        onAccepted: screenState.exportTo(selectedFile)
    }
    FileDialog {
        id: importDialog
        objectName: "importDialog"
        title: "Import a CSV file"
        fileMode: FileDialog.OpenFile
        nameFilters: ["CSV files (*.csv)", "All files (*)"]
        onAccepted: screenState.importFrom(selectedFile)
    }
}
