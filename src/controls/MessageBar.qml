import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallovan

// A message at the bottom of the window that goes away by itself. It keeps `bottomClearance` free
// under it (the screen's bottom bar and floating button stay in view). A negative duration keeps
// it until the user dismisses it.
Popup {
    id: bar
    objectName: "messageBar"

    property string text
    property bool darkBlue: false
    // A message asked for before the screen is in a window waits for the window.
    property bool pending: false
    property real bottomClearance: 0
    property bool sticky: false

    function show(message, durationMs, onDarkBlue) {
        text = message
        darkBlue = onDarkBlue === true
        sticky = durationMs < 0
        hideTimer.interval = durationMs > 0 ? durationMs : 4000
        pending = !Overlay.overlay
        if (pending)
            return
        open()
        if (sticky)
            hideTimer.stop()
        else
            hideTimer.restart()
    }

    onParentChanged: {
        if (pending && Overlay.overlay) {
            pending = false
            open()
            if (!sticky)
                hideTimer.restart()
        }
    }

    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - 16 - bottomClearance : 0
    width: parent ? Math.min(parent.width - 32, 640) : 320
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    padding: 14

    background: Rectangle {
        radius: 6
        color: bar.darkBlue ? AppPalette.messageBrand : AppPalette.message
    }
    contentItem: Row {
        spacing: 8
        Label {
            objectName: "messageBarText"
            width: parent.width - (dismiss.visible ? dismiss.width + parent.spacing : 0)
            anchors.verticalCenter: parent.verticalCenter
            text: bar.text
            color: bar.darkBlue ? AppPalette.onMessageBrand : AppPalette.onMessage
            wrapMode: Text.Wrap
        }
        Button {
            id: dismiss
            objectName: "messageBarDismiss"
            visible: bar.sticky
            flat: true
            text: "Dismiss"
            anchors.verticalCenter: parent.verticalCenter
            onClicked: bar.close()
            contentItem: Label {
                text: dismiss.text
                font.bold: true
                color: bar.darkBlue ? AppPalette.onMessageBrand : AppPalette.onMessage
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    Timer {
        id: hideTimer
        onTriggered: bar.close()
    }
}
