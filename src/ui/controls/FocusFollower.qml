import QtQuick

// Keeps the control with the keyboard focus in view inside `flickable`: when the focus moves to a
// control in it that is (partly) scrolled away, or hidden under something drawn over the view's
// edges (`topClearance`, `bottomClearance`: a floating button), the view scrolls just enough.
Item {
    id: follower

    property Flickable flickable
    property real topClearance: 0
    property real bottomClearance: 0
    // Room for the focus ring around the control.
    property real margin: 8

    readonly property Item focused: flickable ? flickable.Window.activeFocusItem : null
    // A control just built (a card the list made to reach it) is laid out only before the next
    // frame: it is looked at again then.
    property bool settling: false
    onFocusedChanged: settling = reveal(focused)
    Connections {
        target: follower.settling ? follower.Window.window : null
        function onAfterAnimating() {
            follower.settling = false
            follower.reveal(follower.focused)
        }
    }

    function within(item) {
        for (let p = item ? item.parent : null; p; p = p.parent) {
            if (p === flickable.contentItem)
                return true
        }
        return false
    }
    function clamp(value, low, high) {
        return Math.max(low, Math.min(value, high))
    }
    // Scrolls so that `item` (in the view) shows whole; returns whether it is in the view.
    function reveal(item) {
        if (!flickable || !within(item))
            return false
        const at = item.mapToItem(flickable.contentItem, 0, 0)
        const top = at.y - margin
        const bottom = at.y + item.height + margin
        const left = at.x - margin
        const right = at.x + item.width + margin
        const f = flickable
        let y = f.contentY
        if (top < y + topClearance)
            y = top - topClearance
        else if (bottom > y + f.height - bottomClearance)
            y = Math.min(top - topClearance, bottom - f.height + bottomClearance)
        let x = f.contentX
        if (left < x)
            x = left
        else if (right > x + f.width)
            x = Math.min(left, right - f.width)
        f.contentY = clamp(y, f.originY - f.topMargin,
                           Math.max(f.originY - f.topMargin, f.originY + f.contentHeight + f.bottomMargin - f.height))
        f.contentX = clamp(x, f.originX - f.leftMargin,
                           Math.max(f.originX - f.leftMargin, f.originX + f.contentWidth + f.rightMargin - f.width))
        return true
    }
}
