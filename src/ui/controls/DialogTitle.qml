import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallovan

// A dialog's title: its icon with the text right beside it, either on a brand band (the forms) or
// on the dialog's own surface (the confirmations).
Rectangle {
    id: title

    property string iconName
    property string text
    property bool banded: true
    // Red for a deletion's band; its ink is then onFill.
    property color bandColor: AppPalette.brand
    property color iconColor: banded ? AppPalette.onBrand : AppPalette.accent
    property color textColor: banded ? AppPalette.onBrand : AppPalette.onSurface

    implicitWidth: row.implicitWidth + 40
    implicitHeight: 56
    color: banded ? bandColor : "transparent"
    // Round at the top like the dialog's frame, square where the band meets the content.
    radius: banded ? 8 : 0
    Rectangle {
        visible: title.banded
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.radius
        color: parent.color
    }

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 10
        AppIcon {
            name: title.iconName
            color: title.iconColor
            Layout.alignment: Qt.AlignVCenter
        }
        Label {
            objectName: "dialogTitleText"
            textFormat: Text.PlainText
            text: title.text
            color: title.textColor
            font.pixelSize: 18
            font.bold: true
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
