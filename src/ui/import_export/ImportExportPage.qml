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
    // What a screen reader calls the screen (a page draws no title of its own).
    title: "Import / Export"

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

    // A labelled choice whose list draws plain text.
    component Choice: ColumnLayout {
        id: choice
        property alias label: choiceLabel.text
        property alias model: choiceBox.model
        property alias currentIndex: choiceBox.currentIndex
        property alias box: choiceBox
        signal chosen(int index)
        spacing: 2
        Label {
            id: choiceLabel
            textFormat: Text.PlainText
            color: AppPalette.muted
            font.pixelSize: 12
        }
        ComboBox {
            id: choiceBox
            Accessible.name: choiceLabel.text
            implicitWidth: 170
            onActivated: index => choice.chosen(index)
            // qmllint disable unqualified
            delegate: MenuItem {
                id: choiceOption
                required property int index
                required property string modelData
                width: ListView.view ? ListView.view.width : implicitWidth
                text: modelData
                highlighted: choiceBox.highlightedIndex === index
                contentItem: Label {
                    textFormat: Text.PlainText
                    text: choiceOption.text
                    font: choiceOption.font
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }
            }
            // qmllint enable unqualified
            contentItem: Label {
                leftPadding: 12
                textFormat: Text.PlainText
                text: choiceBox.displayText
                font: choiceBox.font
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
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
                text: "Import / Export"
                color: AppPalette.onBrand
                font.family: "Cookie"
                font.pixelSize: 30
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 36
        clip: true
        ScrollBar.vertical: ScrollBar {}

    ColumnLayout {
        id: content
        width: Math.min(scroller.width - 32, 720)
        x: (scroller.width - width) / 2
        y: 20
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
            // The box's text shows the choice: named as the box is.
            Component.onCompleted: contentItem.Accessible.name = Accessible.name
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
                   "Columns: date, type, amount, remark; or a bank statement (OFX, QFX, QIF)"][screenState.kind]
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
            CheckBox {
                id: spreadsheetBox
                objectName: "forSpreadsheetsBox"
                enabled: !screenState.busy
                text: "Export for spreadsheets (UTF-8 with a byte order mark)"
                checked: screenState.forSpreadsheets
                onToggled: screenState.forSpreadsheets = checked
                Layout.fillWidth: true
                contentItem: Label {
                    leftPadding: spreadsheetBox.indicator.width + spreadsheetBox.spacing
                    textFormat: Text.PlainText
                    text: spreadsheetBox.text
                    font: spreadsheetBox.font
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }

        // The chosen file, read as it will be imported; the reading can be changed before importing.
        ColumnLayout {
            objectName: "previewPanel"
            visible: screenState.hasFile
            spacing: 10
            Layout.fillWidth: true

            Label {
                objectName: "previewText"
                textFormat: Text.PlainText
                text: screenState.previewText
                color: screenState.canImport || screenState.busy ? AppPalette.onBackground : AppPalette.error
                font.pixelSize: 14
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Flow {
                enabled: !screenState.busy
                spacing: 12
                Layout.fillWidth: true
                Choice {
                    objectName: "separatorChoice"
                    visible: !screenState.bankStatement
                    label: "Separator"
                    model: screenState.separatorChoices
                    currentIndex: screenState.separatorIndex
                    onChosen: index => screenState.chooseSeparator(index)
                }
                Choice {
                    objectName: "encodingChoice"
                    visible: screenState.readChoices
                    label: "Encoding"
                    model: screenState.encodingChoices
                    currentIndex: screenState.encodingIndex
                    onChosen: index => screenState.chooseEncoding(index)
                }
                Choice {
                    objectName: "dateOrderChoice"
                    visible: screenState.readChoices
                    label: screenState.dateOrderAsked ? "Date order: choose one" : "Date order"
                    model: screenState.dateOrderChoices
                    currentIndex: screenState.dateOrderIndex
                    onChosen: index => screenState.chooseDateOrder(index)
                }
                CheckBox {
                    id: decimalCommaBox
                    objectName: "decimalCommaBox"
                    visible: screenState.readChoices
                    enabled: !screenState.busy
                    text: "Decimal comma (1.250,50)"
                    checked: screenState.decimalComma
                    onToggled: screenState.chooseDecimalComma(checked)
                    contentItem: Label {
                        leftPadding: decimalCommaBox.indicator.width + decimalCommaBox.spacing
                        textFormat: Text.PlainText
                        text: decimalCommaBox.text
                        font: decimalCommaBox.font
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
            Flow {
                objectName: "columnMapping"
                visible: !screenState.bankStatement
                enabled: !screenState.busy
                spacing: 12
                Layout.fillWidth: true
                Repeater {
                    model: screenState.columnMapping
                    // qmllint disable unqualified
                    delegate: Choice {
                        required property int index
                        required property string column
                        required property int fileColumn
                        label: "Column " + column
                        model: screenState.fileColumns
                        currentIndex: fileColumn
                        onChosen: chosenIndex => screenState.chooseColumn(index, chosenIndex)
                    }
                    // qmllint enable unqualified
                }
            }
            ListView {
                id: previewList
                objectName: "previewList"
                model: screenState.previewRows
                interactive: false
                spacing: 2
                implicitHeight: contentHeight
                Layout.fillWidth: true
                Layout.preferredHeight: contentHeight
                // qmllint disable unqualified
                delegate: Rectangle {
                    id: previewRow
                    required property int line
                    required property string dateText
                    required property string timeText
                    required property string nameText
                    required property string amountText
                    required property string otherText
                    required property string problem
                    width: ListView.view.width
                    implicitHeight: rowLayout.implicitHeight + 8
                    color: AppPalette.surface
                    radius: 4
                    Accessible.role: Accessible.Row
                    Accessible.name: problem !== "" ? "Line " + line + ": " + problem
                                                    : (dateText + " " + timeText + " " + nameText + " " + amountText + " " + otherText)
                                                          .replace(/ +/g, " ").trim()
                    // Narrow windows fold the name and the other column onto a second line, so that
                    // neither is squeezed away.
                    readonly property bool narrow: width < 520
                    GridLayout {
                        id: rowLayout
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        columnSpacing: 12
                        rowSpacing: 2
                        Label {
                            textFormat: Text.PlainText
                            text: previewRow.line > 0 ? String(previewRow.line) : ""
                            color: AppPalette.muted
                            font.pixelSize: 12
                            Layout.row: 0
                            Layout.column: 0
                            Layout.preferredWidth: 36
                        }
                        Label {
                            objectName: "previewProblem"
                            visible: previewRow.problem !== ""
                            textFormat: Text.PlainText
                            text: previewRow.problem
                            color: AppPalette.error
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                            Layout.row: 0
                            Layout.column: 1
                            Layout.columnSpan: previewRow.narrow ? 3 : 5
                            Layout.fillWidth: true
                        }
                        Label {
                            objectName: "previewDate"
                            visible: previewRow.problem === ""
                            textFormat: Text.PlainText
                            text: previewRow.dateText
                            color: AppPalette.onSurface
                            font.pixelSize: 13
                            Layout.row: 0
                            Layout.column: 1
                            Layout.preferredWidth: 90
                        }
                        Label {
                            objectName: "previewTime"
                            visible: previewRow.problem === ""
                            textFormat: Text.PlainText
                            text: previewRow.timeText
                            color: AppPalette.onSurface
                            font.pixelSize: 13
                            Layout.row: 0
                            Layout.column: 2
                            Layout.preferredWidth: 70
                        }
                        Label {
                            objectName: "previewName"
                            visible: previewRow.problem === ""
                            textFormat: Text.PlainText
                            text: previewRow.nameText
                            color: AppPalette.onSurface
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                            Layout.row: previewRow.narrow ? 1 : 0
                            Layout.column: previewRow.narrow ? 1 : 3
                            Layout.columnSpan: previewRow.narrow ? 2 : 1
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                        }
                        Label {
                            objectName: "previewAmount"
                            visible: previewRow.problem === ""
                            textFormat: Text.PlainText
                            text: previewRow.amountText
                            color: AppPalette.onSurface
                            font.pixelSize: 13
                            horizontalAlignment: Text.AlignRight
                            Layout.row: 0
                            Layout.column: previewRow.narrow ? 3 : 4
                            Layout.fillWidth: previewRow.narrow
                            Layout.preferredWidth: 80
                        }
                        Label {
                            objectName: "previewOther"
                            visible: previewRow.problem === "" && previewRow.otherText !== ""
                            textFormat: Text.PlainText
                            text: previewRow.otherText
                            color: AppPalette.muted
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                            horizontalAlignment: previewRow.narrow ? Text.AlignRight : Text.AlignLeft
                            Layout.row: previewRow.narrow ? 1 : 0
                            Layout.column: previewRow.narrow ? 3 : 5
                            Layout.fillWidth: previewRow.narrow
                            Layout.preferredWidth: previewRow.narrow ? 80 : 110
                        }
                    }
                }
                // qmllint enable unqualified
            }
            RowLayout {
                spacing: 12
                Layout.fillWidth: true
                Button {
                    id: closeFileButton
                    objectName: "closeFileButton"
                    text: "Cancel"
                    flat: true
                    enabled: !screenState.busy
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    onClicked: screenState.closeFile()
                    contentItem: Label {
                        textFormat: Text.PlainText
                        text: closeFileButton.text
                        font: closeFileButton.font
                        color: AppPalette.accent
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
                FillButton {
                    objectName: "importPreviewedButton"
                    text: "Import"
                    iconName: "arrow_downward"
                    enabled: screenState.canImport
                    onClicked: screenState.importPreviewed()
                }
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
            // Built as they come into view: a file may have thousands of bad rows.
            Layout.preferredHeight: Math.min(contentHeight, 320)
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
        title: screenState.kind === 2 ? "Import a CSV file or a bank statement" : "Import a CSV file"
        fileMode: FileDialog.OpenFile
        nameFilters: screenState.importFilters
        onAccepted: screenState.importFrom(selectedFile)
    }
}
