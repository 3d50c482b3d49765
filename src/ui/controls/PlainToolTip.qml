import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallovan

// A tool tip drawn as plain text; declared inside the control it explains. The style's tool tip
// (and so the attached ToolTip) would draw a tip holding markup as rich text, and some tips carry
// text from outside, such as why a book could not be read.
ToolTip {
    id: tip
    contentItem: Text {
        objectName: "plainToolTipText"
        textFormat: Text.PlainText
        text: tip.text
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.Material.foreground
    }
}
