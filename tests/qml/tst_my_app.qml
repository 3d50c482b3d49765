import QtQuick
import QtTest
import Tallovan

TestCase {
    id: testCase
    name: "MyApp"
    when: windowShown

    Component {
        id: appComponent
        MyApp {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    // The main screen's background as drawn, at a spot no card reaches.
    function drawnBackground(app) {
        return grabImage(app.contentItem).pixel(app.width - 30, app.height / 2)
    }
    function sameColour(a, b) {
        return Math.abs(a.r - b.r) < 0.01 && Math.abs(a.g - b.g) < 0.01 && Math.abs(a.b - b.b) < 0.01
    }

    function test_startsInSystemModeAndKeepsTheChoice() {
        const app = createTemporaryObject(appComponent, testCase)
        verify(app !== null)
        compare(app.appState.themeMode, 0)
        app.appState._changeThemeMode(2)
        compare(app.appState.themeMode, 2)
        verify(app.appState.dark)
        tryVerify(() => sameColour(drawnBackground(app), Qt.color("#121212")), 3000,
                  "the window is drawn dark: " + drawnBackground(app))

        // A second root reads the stored mode after its first frames.
        const second = createTemporaryObject(appComponent, testCase)
        compare(second.appState.themeMode, 0)
        tryCompare(second.appState, "themeMode", 2)
        second.appState._changeThemeMode(1)
        tryVerify(() => sameColour(drawnBackground(second), Qt.color("white")), 3000,
                  "the window is drawn light: " + drawnBackground(second))
        compare(AppPalette.onBackground, Qt.color("black"))
    }

    // A change that could not be saved lives only in the window: closing asks, with "Keep open" as
    // the default (Return keeps the window), and only "Close anyway" closes.
    function test_closingWithAnUnsavedChangeAsks() {
        testData.reset("2026-03-05")
        const app = createTemporaryObject(appComponent, testCase, {"showSplash": false})
        const page = findChild(app, "tallovanPage")
        tryCompare(page.screen, "isLoading", false, 5000)
        testData.setStoreReadOnly("the file is read-only")
        page.screen.submitEntry("Bus", "5", "2026-03-05", "10:00 AM")
        tryCompare(page.screen, "unsavedCount", 1)

        app.close()
        verify(app.visible)
        const dialog = findChild(app, "unsavedDialog")
        verify(dialog !== null)
        tryCompare(dialog, "opened", true)
        compare(findChild(dialog, "unsavedText").text,
                "1 change could not be saved. It is kept only in this window: closing loses it.")
        verify(findChild(dialog, "saveCopyButton").visible)
        const keep = findChild(dialog, "keepOpenButton")
        tryCompare(keep, "activeFocus", true)
        keyClick(Qt.Key_Return)
        tryCompare(dialog, "visible", false)
        verify(app.visible)

        app.close()
        tryCompare(dialog, "opened", true)
        mouseClick(findChild(dialog, "closeAnywayButton"))
        tryCompare(app, "visible", false)
        testData.setStoreReadOnly("")
    }
}
