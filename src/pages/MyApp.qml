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
    // The splash screen (and the introduction once) before the main screen. The application sets
    // it unless started with --no-splash; tests and tools start at the main screen.
    property bool showSplash: false
    property int splashMs: 3000
    // The splash screen or the introduction stands over the main screen, which loads beneath.
    property bool introShowing: false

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
            mainScreen.openAccountScreen(stack)
        if (showSplash) {
            introShowing = true
            stack.push(splashScreen, {"durationMs": splashMs}, StackView.Immediate)
        }
    }

    function showOnboarding() {
        stack.replace(onboardingPage)
    }
    // The screen beneath comes into view through a fade; the splash screen and the introduction
    // cannot be returned to.
    function leaveIntro() {
        const top = stack.currentItem
        const beneath = stack.get(stack.depth - 2)
        beneath.visible = true
        introFade.target = top
        introFade.start()
    }
    NumberAnimation {
        id: introFade
        property: "opacity"
        from: 1
        to: 0
        duration: appState.pageTransitionMs
        onFinished: {
            stack.pop(StackView.Immediate)
            window.introShowing = false
            stack.currentItem.forceActiveFocus()
        }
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
            covered: window.introShowing
        }
        // Only the splash screen is ever replaced (by the introduction): a cross-fade.
        replaceEnter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: appState.pageTransitionMs }
        }
        replaceExit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: appState.pageTransitionMs }
        }
    }

    // The components read the window's id, which Qt 6.4's qmllint reports as unqualified.
    // qmllint disable unqualified
    Component {
        id: splashScreen
        SplashScreen {
            onFinished: showOnboarding => showOnboarding ? window.showOnboarding() : window.leaveIntro()
        }
    }
    Component {
        id: onboardingPage
        OnboardingPage {
            onFinished: window.leaveIntro()
        }
    }
    // qmllint enable unqualified

    Component {
        id: cashBookPage
        CreditDebitPage {}
    }
}
