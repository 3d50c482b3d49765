import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallovan

// Stands in for the sign-in and profile screens in a build without them; closing it reloads the
// book like they do.
Page {
    id: page
    objectName: "accountPage"

    property bool signedIn: false

    function close() {
        if (page.StackView.view)
            page.StackView.view.pop()
    }

    focus: true
    Keys.onEscapePressed: page.close()
    Keys.onBackPressed: page.close()

    background: Rectangle {
        color: AppPalette.background
    }
    header: Rectangle {
        implicitHeight: 56
        color: AppPalette.brand
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            ToolButton {
                objectName: "accountBackButton"
                Accessible.name: "Back"
                contentItem: AppIcon { name: "back"; color: AppPalette.onBrand }
                onClicked: page.close()
            }
            Label {
                text: page.signedIn ? "Account" : "Sign In"
                color: AppPalette.onBrand
                font.pixelSize: 20
                font.bold: true
                Layout.fillWidth: true
            }
        }
    }
    Label {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        color: AppPalette.muted
        text: "Accounts are not available in this build."
    }
}
