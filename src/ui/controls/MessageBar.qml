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
    // While held (the screen is covered by the splash, the introduction or another screen) messages
    // wait; one shown goes back to the front of the queue and shows again when the hold ends.
    property bool held: false
    // Set by show()'s options: a red bar for a failure, up to two action buttons ("Retry",
    // "Work offline"), and whether it can be dismissed without choosing one.
    property bool danger: false
    // An amber bar: something did not work, nothing was lost.
    property bool warning: false
    property string actionText
    property var action: null
    property string secondActionText
    property var secondAction: null
    property bool dismissible: true
    // The first action takes the keyboard focus when its message shows (a choice the screens wait
    // for); Tab then moves between the buttons.
    property bool focusAction: false
    // The shown message's own time on screen, before tests shorten it.
    property int shownDuration: 4000

    property var queue: []
    // The shown message is on its way out (its time ended, it was dismissed or withdrawn): a hold
    // that begins now must not bring it back.
    property bool leaving: false
    onAboutToShow: leaving = false
    onAboutToHide: leaving = true

    // `options` (optional): {danger: true} for a red bar, {warning: true} for an amber one; {actionText, action} for a button that
    // runs `action` and closes the bar, {secondActionText, secondAction} for a second one;
    // {dismissible: false} leaves out "Dismiss", so only an action closes the bar.
    function show(message, durationMs, onDarkBlue, options) {
        const o = options || {}
        queue.push({ text: message, duration: durationMs, darkBlue: onDarkBlue === true,
                     danger: o.danger === true, warning: o.warning === true, actionText: o.actionText || "", action: o.action || null,
                     secondActionText: o.secondActionText || "", secondAction: o.secondAction || null,
                     dismissible: o.dismissible !== false })
        if (!visible && !pending && !held)
            showNext()
    }
    onHeldChanged: {
        if (held && visible && !leaving) {
            queue.unshift({ text: text, duration: sticky ? -1 : shownDuration, darkBlue: darkBlue,
                            danger: danger, warning: warning, actionText: actionText, action: action,
                            secondActionText: secondActionText, secondAction: secondAction,
                            dismissible: dismissible })
            hideTimer.stop()
            close()
        } else if (!held && !visible && !pending) {
            showNext()
        }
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
        warning = next.warning
        actionText = next.actionText
        action = next.action
        secondActionText = next.secondActionText
        secondAction = next.secondAction
        dismissible = next.dismissible
        sticky = next.duration < 0
        shownDuration = next.duration > 0 ? next.duration : 4000
        hideTimer.interval = AppWaits.ms(shownDuration)
        open()
        if (sticky)
            hideTimer.stop()
        else
            hideTimer.restart()
        if (focusAction && actionText !== "")
            actionButton.forceActiveFocus(Qt.TabFocusReason)
    }
    // Drops the messages still waiting and closes the one shown (its question was answered
    // elsewhere).
    function withdraw() {
        queue = []
        if (visible)
            close()
    }
    // The message `message` no longer holds: it goes, shown or waiting.
    function withdrawMessage(message) {
        queue = queue.filter(m => m.text !== message)
        if (visible && text === message)
            close()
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
        color: bar.danger ? AppPalette.danger : bar.warning ? AppPalette.warning
             : bar.darkBlue ? AppPalette.messageBrand : AppPalette.message
    }
    readonly property color ink: bar.danger ? AppPalette.onDanger : bar.warning ? AppPalette.onWarning
                                            : bar.darkBlue ? AppPalette.onMessageBrand : AppPalette.onMessage
    contentItem: Row {
        spacing: 8
        Label {
            objectName: "messageBarText"
            width: bar.availableWidth
                   - (dismiss.visible ? dismiss.width + parent.spacing : 0)
                   - (actionButton.visible ? actionButton.width + parent.spacing : 0)
                   - (secondActionButton.visible ? secondActionButton.width + parent.spacing : 0)
            anchors.verticalCenter: parent.verticalCenter
            text: bar.text
            // Messages quote servers and file names: never markup.
            textFormat: Text.PlainText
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
            KeyNavigation.tab: secondActionButton.visible ? secondActionButton : dismiss.visible ? dismiss : null
            background: Rectangle {
                radius: 4
                color: "transparent"
                border.width: actionButton.visualFocus ? 2 : 0
                border.color: bar.ink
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
            id: secondActionButton
            objectName: "messageBarSecondAction"
            visible: bar.secondActionText !== ""
            flat: true
            text: bar.secondActionText
            anchors.verticalCenter: parent.verticalCenter
            onClicked: {
                const run = bar.secondAction
                bar.close()
                if (run)
                    run()
            }
            KeyNavigation.tab: dismiss.visible ? dismiss : actionButton
            background: Rectangle {
                radius: 4
                color: "transparent"
                border.width: secondActionButton.visualFocus ? 2 : 0
                border.color: bar.ink
            }
            contentItem: Label {
                textFormat: Text.PlainText
                text: secondActionButton.text
                font.bold: true
                color: bar.ink
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
        Button {
            id: dismiss
            objectName: "messageBarDismiss"
            visible: bar.dismissible
            flat: true
            text: "Dismiss"
            anchors.verticalCenter: parent.verticalCenter
            onClicked: bar.close()
            background: Rectangle {
                radius: 4
                color: "transparent"
                border.width: dismiss.visualFocus ? 2 : 0
                border.color: bar.ink
            }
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
