import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallovan

// A message at the bottom of the window that goes away by itself or when dismissed. Messages that
// arrive while one is shown wait their turn, so a start-up warning is not replaced by the next
// notice. It keeps `bottomClearance` free under it (the bottom bar and floating button stay in view).
Popup {
    id: bar
    objectName: "messageBar"

    property string text
    property bool darkBlue: false
    // A message asked for before the screen is in a window waits for the window.
    property bool pending: false
    property real bottomClearance: 0

    property var queue: []

    function show(message, durationMs, onDarkBlue) {
        queue.push({ text: message, duration: durationMs > 0 ? durationMs : 4000, darkBlue: onDarkBlue === true })
        if (!visible && !pending)
            showNext()
    }

    function showNext() {
        if (queue.length === 0)
            return
        pending = !Overlay.overlay
        if (pending)
            return
        const next = queue.shift()
        text = next.text
        darkBlue = next.darkBlue
        hideTimer.interval = next.duration
        open()
        hideTimer.restart()
    }

    onClosed: showNext()
    onParentChanged: {
        if (pending && Overlay.overlay) {
            pending = false
            showNext()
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
            width: bar.availableWidth - dismiss.width - parent.spacing
            anchors.verticalCenter: parent.verticalCenter
            text: bar.text
            color: bar.darkBlue ? AppPalette.onMessageBrand : AppPalette.onMessage
            wrapMode: Text.Wrap
        }
        ToolButton {
            id: dismiss
            objectName: "messageBarDismiss"
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2715"
            Accessible.name: "Dismiss"
            Material.foreground: bar.darkBlue ? AppPalette.onMessageBrand : AppPalette.onMessage
            onClicked: bar.close()
        }
    }

    Timer {
        id: hideTimer
        onTriggered: bar.close()
    }
}
