import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallovan

// The first screen until the expense book arrives: the brand and the theme choice.
Page {
    id: page
    objectName: "homePage"

    required property MyAppState appState

    background: Rectangle {
        color: page.appState.pageBackground
        Behavior on color {
            ColorAnimation {
                duration: page.appState.themeAnimationMs
            }
        }
    }

    header: ToolBar {
        Material.foreground: page.appState.appBarForeground
        background: Rectangle {
            color: page.appState.appBarBackground
            Behavior on color {
                ColorAnimation {
                    duration: page.appState.themeAnimationMs
                }
            }
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            Label {
                text: "Tallovan"
                font.pixelSize: 20
                font.bold: true
                color: page.appState.appBarForeground
                Layout.fillWidth: true
            }
            ToolButton {
                id: themeButton
                objectName: "themeButton"
                text: "Theme"
                Accessible.name: "Choose the theme"
                onClicked: themeMenu.open()
                Menu {
                    id: themeMenu
                    y: themeButton.height
                    Repeater {
                        model: ["System", "Light", "Dark"]
                        MenuItem {
                            required property int index
                            required property string modelData
                            objectName: "themeItem" + modelData
                            text: modelData
                            checkable: true
                            checked: page.appState.themeMode === index
                            onTriggered: page.appState._changeThemeMode(index)
                        }
                    }
                }
            }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 12

        Label {
            text: "Tallovan"
            font.pixelSize: 36
            font.bold: true
            color: page.appState.dark ? page.appState.textColor : page.appState.brand
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: "Simple • Smart • Secure"
            color: page.appState.textColor
            opacity: 0.7
            Layout.alignment: Qt.AlignHCenter
        }
    }
}
