import QtQuick
import QtQuick.Controls
import Tallovan

// A question before an action. Cancel is the default: it has the focus, Escape cancels, and in a
// `destructive` confirmation Return cancels too, so only a click on the red button (or Space once
// it has the focus) goes ahead. Tapping outside does nothing, or, where `closesOutside`, closes it
// like Cancel. `banded` puts the title on a coloured band (red when `destructive`, unless told). `accepted`
// means "go ahead".
AppDialog {
    id: dialog

    property string iconName
    property string text
    property string confirmText: "OK"
    property bool destructive: false
    // A warning's title may be red (AppPalette.error).
    property color titleColor: AppPalette.onSurface
    property string cancelName
    property string confirmName
    property bool banded: false
    property color bandColor: destructive ? AppPalette.debitFill : AppPalette.brand

    closesOutside: false
    cancelFirst: true

    header: DialogTitle {
        banded: dialog.banded
        bandColor: dialog.bandColor
        iconName: dialog.iconName
        // White on either band (navy or the red fill).
        iconColor: dialog.banded ? AppPalette.onBrand : (dialog.destructive ? AppPalette.danger : AppPalette.accent)
        text: dialog.title
        textColor: dialog.banded ? AppPalette.onBrand : dialog.titleColor
    }
    contentItem: Label {
        objectName: "confirmText"
        textFormat: Text.PlainText
        text: dialog.text
        color: AppPalette.onSurface
        wrapMode: Text.Wrap
        Keys.onReturnPressed: dialog.destructive ? dialog.reject() : dialog.accept()
        Keys.onEnterPressed: dialog.destructive ? dialog.reject() : dialog.accept()
    }
    footer: DialogButtons {
        id: buttons
        confirmText: dialog.confirmText
        destructive: dialog.destructive
        cancelName: dialog.cancelName
        confirmName: dialog.confirmName
        onCancelled: dialog.reject()
        onConfirmed: dialog.accept()
    }
}
