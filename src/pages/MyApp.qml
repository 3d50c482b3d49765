import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallovan

// The application root: the window, the theme, and the first screen.
ApplicationWindow {
    id: window

    property alias appState: appState
    // A screen shown over the main screen at start ("sheets", "cashbook", "account"), from the
    // command line.
    property string openScreen

    width: 1000
    height: 720
    minimumWidth: 400
    minimumHeight: 480
    visible: true
    title: "Tallovan"

    MyAppState {
        id: appState
    }

    Component.onCompleted: {
        appState.restoreWindowGeometry(window)
        if (openScreen === "cashbook")
            stack.push(cashBookPage)
        else if (openScreen === "sheets")
            stack.push(sheetManager)
        else if (openScreen === "account")
            mainScreen.openAccount(stack)
    }
    onClosing: appState.saveWindowGeometry(window)

    // The one palette follows this root's theme mode; every screen reads its colours from it.
    Binding {
        target: AppPalette
        property: "dark"
        value: appState.dark
    }

    Material.theme: AppPalette.dark ? Material.Dark : Material.Light
    Material.primary: AppPalette.brand
    Material.accent: AppPalette.accent
    Material.foreground: AppPalette.onBackground
    Material.background: AppPalette.background

    color: AppPalette.background
    Behavior on color {
        ColorAnimation {
            duration: appState.themeAnimationMs
        }
    }

    Component {
        id: sheetManager
        SheetManager {}
    }

    StackView {
        id: stack
        objectName: "rootStack"
        anchors.fill: parent
        initialItem: Tallovan {
            id: mainScreen
            appState: window.appState
        }
    }

    Component {
        id: cashBookPage
        CreditDebitPage {}
    }
}
