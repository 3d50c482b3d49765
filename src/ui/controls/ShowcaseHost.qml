import QtQuick
import QtQuick.Controls
import Tallovan

// The guided tour: dims the window, rings one control and explains it; any click or key ends it.
Popup {
    id: host
    objectName: "showcaseHost"

    property Item target
    property string title
    property string description

    function start(item, heading, text) {
        target = item
        title = heading
        description = text
        open()
    }

    readonly property rect targetRect: target && parent
        ? target.mapToItem(parent, 0, 0, target.width, target.height) : Qt.rect(0, 0, 0, 0)

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        color: AppPalette.scrim
    }
    Overlay.modal: Item {}
    // The keys come here, not to the screen beneath, whatever had the focus before.
    onOpened: contentItem.forceActiveFocus()

    contentItem: Item {
        focus: true
        Accessible.role: Accessible.AlertMessage
        Accessible.name: host.title
        Accessible.description: host.description
        Keys.onPressed: (event) => {
            event.accepted = true
            host.close()
        }
        MouseArea {
            anchors.fill: parent
            onClicked: host.close()
        }
        Rectangle {
            x: host.targetRect.x - 8
            y: host.targetRect.y - 8
            width: host.targetRect.width + 16
            height: host.targetRect.height + 16
            radius: width / 2
            color: "transparent"
            border.color: AppPalette.spotlight
            border.width: 3
        }
        Rectangle {
            objectName: "showcaseTooltip"
            x: Math.max(8, Math.min(host.targetRect.x, host.width - width - 8))
            y: host.targetRect.y + host.targetRect.height + 16
            width: Math.min(320, host.width - 16)
            height: tipColumn.implicitHeight + 24
            radius: 8
            color: AppPalette.surface
            Column {
                id: tipColumn
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 4
                Label {
                    textFormat: Text.PlainText
                    text: host.title
                    font.bold: true
                    font.pixelSize: 16
                    color: AppPalette.onSurface
                    width: parent.width
                    wrapMode: Text.Wrap
                }
                Label {
                    textFormat: Text.PlainText
                    text: host.description
                    color: AppPalette.muted
                    width: parent.width
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
