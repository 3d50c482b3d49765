import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallovan

// A message at the bottom of the window that goes away by itself. It keeps `bottomClearance` free
// under it (the screen's bottom bar and floating button stay in view).
Popup {
    id: bar
    objectName: "messageBar"

    property string text
    property bool darkBlue: false
    // A message asked for before the screen is in a window waits for the window.
    property bool pending: false
    property real bottomClearance: 0

    function show(message, durationMs, onDarkBlue) {
        text = message
        darkBlue = onDarkBlue === true
        hideTimer.interval = durationMs > 0 ? durationMs : 4000
        pending = !Overlay.overlay
        if (pending)
            return
        open()
        hideTimer.restart()
    }

    onParentChanged: {
        if (pending && Overlay.overlay) {
            pending = false
            open()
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
    contentItem: Label {
        objectName: "messageBarText"
        text: bar.text
        color: bar.darkBlue ? AppPalette.onMessageBrand : AppPalette.onMessage
        wrapMode: Text.Wrap
    }

    Timer {
        id: hideTimer
        onTriggered: bar.close()
    }
}
