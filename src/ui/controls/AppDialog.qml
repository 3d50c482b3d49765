import QtQuick
import QtQuick.Controls
import Tallovan

// What every dialog of ours shares: modal over the whole window and centred in it, at most
// `maxWidth` wide (and 16 px clear of a narrow window's edges; 0 keeps the content's own width),
// drawn by DialogFrame over the palette's dim, holding the keyboard focus. Escape closes it, and so
// does a press outside unless `closesOutside` is off. With `cancelFirst`, for a question before
// something that cannot be undone, the footer's Cancel has the focus when it opens.
Dialog {
    id: dialog

    property int maxWidth: 420
    property bool closesOutside: true
    property bool cancelFirst: false

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: maxWidth > 0 ? Math.min(parent ? parent.width - 32 : 400, maxWidth) : implicitWidth
    modal: true
    focus: true
    closePolicy: closesOutside ? Popup.CloseOnEscape | Popup.CloseOnPressOutside : Popup.CloseOnEscape
    background: DialogFrame {}
    Overlay.modal: Rectangle {
        color: AppPalette.dim
    }
    onOpened: {
        const cancel = cancelFirst && footer ? footer["cancelButton"] : null
        if (cancel)
            cancel.forceActiveFocus()
    }
}
