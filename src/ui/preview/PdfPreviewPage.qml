import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallovan

// Every report is looked at, printed and shared here: its pages one below the other, a bar with
// the actions. The back arrow (or Escape) closes it.
Page {
    id: previewPage
    objectName: "pdfPreviewPage"
    // What a screen reader calls the screen (a page draws no title of its own).
    title: "Statement Preview"

    required property PdfPreviewState preview
    readonly property color brand: AppPalette.brand

    // Asked to close; the StackView that holds the page pops it, other hosts listen.
    signal closeRequested()

    function close() {
        if (StackView.view)
            StackView.view.pop()
        else
            previewPage.closeRequested()
    }

    Material.primary: brand

    component TextToolButton: ToolButton {
        id: textButton
        contentItem: Label {
            textFormat: Text.PlainText
            text: textButton.text
            font: textButton.font
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    Component.onCompleted: previewPage.preview.load()

    // Light grey in both themes, so that white pages show their edges.
    background: Rectangle {
        color: AppPalette.previewGround
    }

    header: ToolBar {
        objectName: "previewAppBar"
        readonly property bool focusOnBrand: true
        Material.background: previewPage.brand
        Material.foreground: AppPalette.onBrand
        Material.elevation: 0

        RowLayout {
            anchors.fill: parent
            TextToolButton {
                objectName: "previewBack"
                text: "\u2190"
                font.pixelSize: 22
                Accessible.name: "Back"
                onClicked: previewPage.close()
            }
            Label {
                textFormat: Text.PlainText
                text: "Statement Preview"
                color: AppPalette.onBrand
                font.bold: true
                font.pixelSize: 20
                elide: Label.ElideRight
                Layout.fillWidth: true
            }
        }
    }

    ListView {
        id: pages
        objectName: "previewPages"
        anchors.fill: parent
        clip: true
        visible: previewPage.preview.errorText === ""
        model: previewPage.preview.pageCount
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        focus: true
        keyNavigationEnabled: true

        // The delegate reads ids from outside it, which Qt 6.4's qmllint reports as unqualified.
        // qmllint disable unqualified
        delegate: Item {
            id: slot
            required property int index
            readonly property size pointSize: previewPage.preview.pagePointSize(index)
            width: ListView.view.width
            height: pageItem.height + 60

            // The page's shadow, a little below and to the right.
            Rectangle {
                x: pageItem.x + 2
                y: pageItem.y + 3
                width: pageItem.width
                height: pageItem.height
                color: AppPalette.shadow
            }
            PdfPageItem {
                id: pageItem
                objectName: "previewPage" + slot.index
                preview: previewPage.preview
                page: slot.index
                y: 30
                width: Math.max(0, Math.min(700, slot.width - 40))
                height: width * slot.pointSize.height / slot.pointSize.width
                anchors.horizontalCenter: parent.horizontalCenter
            }
        }
        // qmllint enable unqualified
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: previewPage.preview.loading
        visible: running
    }

    Frame {
        objectName: "previewError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 480)
        visible: previewPage.preview.errorText !== ""
        background: Rectangle {
            color: AppPalette.surface
            border.color: AppPalette.border
            radius: 4
        }
        Label {
            textFormat: Text.PlainText
            width: parent.width
            text: previewPage.preview.errorText
            color: AppPalette.error
            wrapMode: Label.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }

    footer: ToolBar {
        objectName: "previewActions"
        readonly property bool focusOnBrand: true
        visible: previewPage.preview.canPrint || previewPage.preview.canShare
        Material.background: previewPage.brand
        Material.foreground: AppPalette.onBrand

        RowLayout {
            anchors.centerIn: parent
            spacing: 24
            TextToolButton {
                objectName: "printButton"
                visible: previewPage.preview.canPrint
                enabled: previewPage.preview.errorText === ""
                text: "Print"
                onClicked: previewPage.preview.print()
            }
            TextToolButton {
                objectName: "shareButton"
                visible: previewPage.preview.canShare
                enabled: previewPage.preview.errorText === ""
                text: "Share"
                onClicked: previewPage.preview.share()
            }
        }
    }

    // Qt 6.4's qmllint does not know the StandardKey enumeration.
    // qmllint disable unqualified
    Shortcut {
        sequences: [StandardKey.Print]
        enabled: previewPage.preview.canPrint && previewPage.preview.errorText === ""
        onActivated: previewPage.preview.print()
    }
    Shortcut {
        sequences: [StandardKey.Save]
        enabled: previewPage.preview.canShare && previewPage.preview.errorText === ""
        onActivated: previewPage.preview.share()
    }
    Shortcut {
        sequences: [StandardKey.Back, "Escape"]
        onActivated: previewPage.close()
    }
    // qmllint enable unqualified

    // A saved copy that no program could open: the bar says where it is.
    MessageBar {
        id: previewBar
        objectName: "previewMessageBar"
    }
    Connections {
        target: previewPage.preview
        function onWarningRequested(text) {
            previewBar.show(text, -1, false, {"warning": true})
        }
    }
}
