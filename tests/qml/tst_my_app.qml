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

    function test_startsInSystemModeAndKeepsTheChoice() {
        const app = createTemporaryObject(appComponent, testCase)
        verify(app !== null)
        compare(app.appState.themeMode, 0)
        app.appState._changeThemeMode(2)
        compare(app.appState.themeMode, 2)
        verify(app.appState.dark)
        tryCompare(AppPalette, "dark", true)
        compare(AppPalette.background, Qt.color("#121212"))

        // A second root reads the stored mode after its first frames.
        const second = createTemporaryObject(appComponent, testCase)
        compare(second.appState.themeMode, 0)
        tryCompare(second.appState, "themeMode", 2)
        second.appState._changeThemeMode(1)
        tryCompare(AppPalette, "dark", false)
        compare(AppPalette.background, Qt.color("white"))
        compare(AppPalette.onBackground, Qt.color("black"))
    }
}
