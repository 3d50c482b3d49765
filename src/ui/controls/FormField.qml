import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallovan

// A text field named by its caption: the caption is the placeholder while the field is empty and
// stays drawn above the text once it is filled (a floating label), and it is the field's name for
// screen readers.
TextField {
    id: field

    property string label

    placeholderText: label
    placeholderTextColor: AppPalette.muted
    topPadding: 22
    Accessible.name: label

    Label {
        objectName: "fieldCaption"
        textFormat: Text.PlainText
        x: field.leftPadding
        y: 4
        visible: field.length > 0 || field.preeditText !== ""
        text: field.label
        font.pixelSize: 12
        color: field.activeFocus ? AppPalette.accent : AppPalette.muted
    }
}
