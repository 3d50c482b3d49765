import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallovan

// A message at the bottom of the window that goes away by itself or when dismissed; a negative
// duration keeps it until the user dismisses it. Messages that arrive while one is shown wait
// their turn, so a start-up warning is not replaced by the next notice. It keeps
// `bottomClearance` free under it (the bottom bar and floating button stay in view).
Popup {
    id: bar
    objectName: "messageBar"

    property string text
    property bool darkBlue: false
    // A message asked for before the screen is in a window waits for the window.
    property bool pending: false
    property real bottomClearance: 0
    property bool sticky: false

    property var queue: []

    function show(message, durationMs, onDarkBlue) {
        queue.push({ text: message, duration: durationMs, darkBlue: onDarkBlue === true })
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
        sticky = next.duration < 0
        hideTimer.interval = next.duration > 0 ? next.duration : 4000
        open()
        if (sticky)
            hideTimer.stop()
        else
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
        Button {
            id: dismiss
            objectName: "messageBarDismiss"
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
