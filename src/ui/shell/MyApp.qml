import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallovan

// The application root: the window, the theme, and the first screen.
ApplicationWindow {
    id: window

    property alias appState: appState
    // A screen shown over the main screen at start ("sheets", "cashbook", "insights", "account"), from the
    // command line.
    property string openScreen
    // The splash screen (and the introduction once) before the main screen. The application sets
    // it unless started with --no-splash; tests and tools start at the main screen.
    property bool showSplash: false
    property int splashMs: 3000
    // The splash screen or the introduction stands over the main screen, which loads beneath.
    property bool introShowing: false
    // Set by the application: the window comes up with only its start frame, and the screens
    // follow when `buildScreens` is called once the services have started. Tests and tools
    // leave it false and get the screens at once.
    property bool screensDeferred: false
    // True once the screens are in the stack.
    readonly property bool screensBuilt: stack.depth > 0
    // The main screen's state: its changes that could not be saved are asked about at closing.
    property TallovanState mainState: null
    property bool closeConfirmed: false
    property var unsavedDialog: null
    property var searchPanel: null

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
        if (!screensDeferred)
            buildScreens()
    }

    // The screens are addressed by file, not by type, so that their types are loaded only here
    // and not before the window's first frame.
    function buildScreens() {
        if (screensBuilt)
            return
        const mainScreen = stack.push(Qt.resolvedUrl("Tallovan.qml"), {"appState": appState, "lazyParts": screensDeferred},
                                      StackView.Immediate)
        mainScreen.covered = Qt.binding(() => window.introShowing)
        window.mainState = mainScreen.screen
        if (openScreen === "cashbook")
            stack.push(Qt.resolvedUrl("CreditDebitPage.qml"))
        else if (openScreen === "sheets")
            stack.push(Qt.resolvedUrl("SheetManager.qml"))
        else if (openScreen === "insights")
            mainScreen.openInsights()
        else if (openScreen === "account")
            mainScreen.openAccountScreen(stack)
        if (showSplash) {
            introShowing = true
            const splash = stack.push(Qt.resolvedUrl("SplashScreen.qml"), {"durationMs": splashMs}, StackView.Immediate)
            splash.finished.connect(toOnboarding => toOnboarding ? window.showOnboarding() : window.leaveIntro())
        }
        showAccountProblem()
    }

    function showOnboarding() {
        const intro = stack.replace(Qt.resolvedUrl("OnboardingPage.qml"))
        intro.finished.connect(window.leaveIntro)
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
    onClosing: close => {
        appState.saveWindowGeometry(window)
        // Changes that could not be saved live only in this window: closing asks first.
        if (!window.closeConfirmed && window.mainState && window.mainState.unsavedCount > 0) {
            close.accepted = false
            window.askAboutUnsaved()
        }
    }
    // The dialog is made on first need, as the screens: its types stay out of the first frame.
    function askAboutUnsaved() {
        if (!unsavedDialog) {
            unsavedDialog = Qt.createComponent(Qt.resolvedUrl("UnsavedChangesDialog.qml"))
                              .createObject(window, {"screen": window.mainState})
            unsavedDialog.closeAnyway.connect(() => {
                window.closeConfirmed = true
                window.close()
            })
        }
        unsavedDialog.open()
    }

    // The search of the whole book, from any screen of the window; made on first need, as the
    // screens. A result opens its date's edit page over the screen in view.
    Shortcut {
        sequence: "Ctrl+Shift+F"
        enabled: window.screensBuilt && !window.introShowing && window.mainState !== null
        onActivated: window.openSearch()
    }
    function openSearch() {
        if (!searchPanel) {
            searchPanel = Qt.createComponent(Qt.resolvedUrl("SearchPanel.qml"))
                            .createObject(window, {"book": window.mainState.insights})
            searchPanel.dateOpened.connect(key => {
                window.searchPanel.close()
                stack.get(0).openEditPage(key)
            })
        }
        searchPanel.openPanel()
    }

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

    StackView {
        id: stack
        objectName: "rootStack"
        anchors.fill: parent
        // Only the splash screen is ever replaced (by the introduction): a cross-fade.
        replaceEnter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: appState.pageTransitionMs }
        }
        replaceExit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: appState.pageTransitionMs }
        }
    }

    // A session kept from an earlier run that could not be restored: the screens that read records
    // wait for the user's choice, so entries never go to the local records by themselves.
    MessageBar {
        id: accountBar
        objectName: "accountBar"
        held: window.introShowing
        focusAction: true
        // Clear of the screens' bottom bars and the buttons docked in them.
        bottomClearance: Math.max(44, window.height * 0.08) + 36
    }
    // The keys go back to the screen once the choice is made.
    Connections {
        target: accountBar
        function onClosed() {
            if (window.screensBuilt && stack.currentItem)
                stack.currentItem.forceActiveFocus()
        }
    }
    function showAccountProblem() {
        accountBar.withdraw()
        if (AuthController.sessionState !== AuthController.Unreachable)
            return
        accountBar.show("Could not reach your account: " + AuthController.sessionProblem, -1, false,
                        {"actionText": "Retry", "action": () => AuthController.retrySession(),
                         "secondActionText": "Work offline", "secondAction": () => AuthController.workOffline(),
                         "dismissible": false})
    }
    // Not before the screens: the account controller the start-up makes is the one to follow, and
    // naming the singleton earlier would make another.
    Connections {
        target: window.screensBuilt ? AuthController : null
        function onSessionStateChanged() { window.showAccountProblem() }
    }

    // The keyboard focus, drawn on whichever control of any screen or dialog has it.
    FocusIndicator {
        window: window
    }

    // Until the screens are built: what the first of them will show, drawn with plain rectangles.
    StartFrame {
        anchors.fill: parent
        visible: !window.screensBuilt
        splash: window.showSplash
    }
}
