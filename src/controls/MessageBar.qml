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
    // While held (the screen is covered by the splash or the introduction) messages wait.
    property bool held: false
    // Set by show()'s options: a red bar for a failure, and one action button ("Retry").
    property bool danger: false
    property string actionText
    property var action: null

    property var queue: []

    // `options` (optional): {danger: true} for a red bar; {actionText, action} for a button that
    // runs `action` and closes the bar.
    function show(message, durationMs, onDarkBlue, options) {
        const o = options || {}
        queue.push({ text: message, duration: durationMs, darkBlue: onDarkBlue === true,
                     danger: o.danger === true, actionText: o.actionText || "", action: o.action || null })
        if (!visible && !pending && !held)
            showNext()
    }
    onHeldChanged: {
        if (!held && !visible && !pending)
            showNext()
    }

    function showNext() {
        if (queue.length === 0 || held)
            return
        pending = !Overlay.overlay
        if (pending)
            return
        const next = queue.shift()
        text = next.text
        darkBlue = next.darkBlue
        danger = next.danger
        actionText = next.actionText
        action = next.action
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
        color: bar.danger ? AppPalette.danger : bar.darkBlue ? AppPalette.messageBrand : AppPalette.message
    }
    readonly property color ink: bar.danger ? AppPalette.onDanger
                                            : bar.darkBlue ? AppPalette.onMessageBrand : AppPalette.onMessage
    contentItem: Row {
        spacing: 8
        Label {
            objectName: "messageBarText"
            textFormat: Text.PlainText
            width: bar.availableWidth - dismiss.width - parent.spacing
                   - (actionButton.visible ? actionButton.width + parent.spacing : 0)
            anchors.verticalCenter: parent.verticalCenter
            text: bar.text
            color: bar.ink
            wrapMode: Text.Wrap
        }
        Button {
            id: actionButton
            objectName: "messageBarAction"
            visible: bar.actionText !== ""
            flat: true
            text: bar.actionText
            anchors.verticalCenter: parent.verticalCenter
            onClicked: {
                const run = bar.action
                bar.close()
                if (run)
                    run()
            }
            contentItem: Label {
                textFormat: Text.PlainText
                text: actionButton.text
                font.bold: true
                color: bar.ink
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
        Button {
            id: dismiss
            objectName: "messageBarDismiss"
            flat: true
            text: "Dismiss"
            anchors.verticalCenter: parent.verticalCenter
            onClicked: bar.close()
            contentItem: Label {
                textFormat: Text.PlainText
                text: dismiss.text
                font.bold: true
                color: bar.ink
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
