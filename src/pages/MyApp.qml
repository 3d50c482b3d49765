import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallovan

// The application root: the window, the theme, and the first screen.
ApplicationWindow {
    id: window

    property alias appState: appState

    width: 1000
    height: 720
    minimumWidth: 400
    minimumHeight: 480
    visible: true
    title: "Tallovan"

    MyAppState {
        id: appState
    }

    Component.onCompleted: appState.restoreWindowGeometry(window)
    onClosing: appState.saveWindowGeometry(window)

    Material.theme: appState.dark ? Material.Dark : Material.Light
    Material.primary: appState.appBarBackground
    Material.accent: appState.primary
    Material.foreground: appState.textColor
    Material.background: appState.pageBackground

    color: appState.pageBackground
    Behavior on color {
        ColorAnimation {
            duration: appState.themeAnimationMs
        }
    }

    StackView {
        id: stack
        objectName: "rootStack"
        anchors.fill: parent
        initialItem: Tallovan {
            appState: window.appState
        }
    }
}
