import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallovan

// A line across the top of a screen that refuses changes for now, saying why; with a "Retry"
// when loading again can help. It stays as long as the refusal does (a message bar can be
// dismissed; this cannot), so the disabled buttons never go unexplained.
Rectangle {
    id: notice

    property string text
    property bool canRetry: false
    signal retry()

    objectName: "changesOffNotice"
    implicitHeight: row.implicitHeight + 12
    color: AppPalette.message
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    RowLayout {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        spacing: 8
        AppIcon {
            name: "warning"
            color: AppPalette.onMessage
            size: 20
        }
        Label {
            objectName: "changesOffText"
            text: notice.text
            textFormat: Text.PlainText
            color: AppPalette.onMessage
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Button {
            id: retryButton
            objectName: "changesOffRetry"
            visible: notice.canRetry
            flat: true
            text: "Retry"
            Accessible.name: "Retry loading"
            onClicked: notice.retry()
            background: Rectangle {
                radius: 4
                color: "transparent"
                border.width: retryButton.visualFocus ? 2 : 0
                border.color: AppPalette.onMessage
            }
            contentItem: Label {
                textFormat: Text.PlainText
                text: retryButton.text
                font.bold: true
                color: AppPalette.onMessage
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
