import QtQuick
import QtQuick.Controls
import QtTest
import Tallovan

TestCase {
    id: testCase
    name: "Shell"
    when: windowShown
    width: 900
    height: 700

    Component {
        id: appComponent
        MyApp {}
    }

    property var app
    property var page

    function init() {
        failOnWarning(/.?/)
        testData.reset(Qt.formatDate(new Date(), "yyyy-MM-dd"))
    }

    function cleanup() {
        testData.resetShell()
    }

    function openApp(props) {
        app = createTemporaryObject(appComponent, testCase, props || {})
        page = findChild(app, "tallovanPage")
        if (!props)
            tryCompare(page.screen, "isLoading", false, 5000)
    }

    // Items a Repeater made are visual children only.
    function visualChild(root, name) {
        for (let i = 0; i < root.children.length; ++i) {
            const child = root.children[i]
            if (child.objectName === name)
                return child
            const found = visualChild(child, name)
            if (found)
                return found
        }
        return null
    }

    function openDrawer() {
        const drawer = findChild(app, "drawer")
        mouseClick(findChild(page, "drawerButton"))
        tryCompare(drawer, "position", 1, 3000)
        return drawer
    }

    function entry(name) {
        return findChild(findChild(app, "drawer"), name)
    }

    function stack() {
        return findChild(app, "rootStack")
    }

    // ---- the drawer ----

    function test_entriesPerPlatform_data() {
        return [
            {tag: "desktop", platform: "desktop", conf: "", account: false, otherApps: false},
            {tag: "android", platform: "android", conf: "", account: true, otherApps: true},
            {tag: "desktop with cloud", platform: "desktop",
             conf: "[cloud]\napiKey=key\nprojectId=demo-tallovan\n", account: true, otherApps: false}
        ]
    }
    function test_entriesPerPlatform(data) {
        testData.setPlatform(data.platform)
        testData.appendConf(data.conf)
        openApp()
        openDrawer()
        compare(entry("sheetsEntry").text, " Sheets")
        compare(entry("cashBookEntry").text, " Credit / Debit")
        compare(entry("privacyEntry").text, "Privacy Policy")
        tryCompare(entry("accountEntry"), "visible", data.account)
        compare(entry("otherAppsEntry").visible, data.otherApps)
        compare(entry("remindWhenClosedSwitch").visible, data.platform === "desktop")
        compare(entry("versionLabel").text, "Version: " + page.screen.appVersion)
        verify(page.screen.appVersion !== "")
        compare(entry("headerTitle").text, "Tallovan")
        compare(entry("headerSubtitle").text, "Track your expenses")
        if (data.otherApps) {
            mouseClick(entry("otherAppsEntry"))
            const drawer = findChild(app, "drawer")
            tryVerify(() => visualChild(drawer.contentItem, "otherApp_1") !== null)
            verify(visualChild(drawer.contentItem, "otherApp_0").text !== "")
        }
    }

    function test_themeEntryClosesDrawerAndMovesTheDot() {
        openApp()
        let drawer = openDrawer()
        const marks = () => ["lightModeEntry", "darkModeEntry", "systemModeEntry"]
                             .map(n => findChild(entry(n), "themeDot").visible)
        compare(marks(), [false, false, true])
        mouseClick(entry("darkModeEntry"))
        tryCompare(drawer, "visible", false, 3000)
        compare(app.appState.themeMode, 2)
        tryCompare(AppPalette, "dark", true)
        openDrawer()
        compare(marks(), [false, true, false])
        mouseClick(entry("lightModeEntry"))
        tryCompare(drawer, "visible", false, 3000)
        tryCompare(AppPalette, "dark", false)
    }

    function test_remindWhenClosedSwitchInstallsAndRemoves() {
        openApp()
        openDrawer()
        const toggle = entry("remindWhenClosedSwitch")
        compare(toggle.text, "Remind me even when Tallovan is closed")
        compare(toggle.checked, false)
        verify(!testData.remindersEntryInstalled())
        mouseClick(toggle)
        tryCompare(toggle, "checked", true)
        tryVerify(() => testData.remindersEntryInstalled())
        tryCompare(toggle, "enabled", true)
        mouseClick(toggle)
        tryCompare(toggle, "checked", false)
        tryVerify(() => !testData.remindersEntryInstalled())
    }

    function test_keyboardOpensAndEscapeCloses() {
        openApp()
        const drawer = findChild(app, "drawer")
        keyClick(Qt.Key_F10)
        tryCompare(drawer, "position", 1, 3000)
        keyClick(Qt.Key_Escape)
        tryCompare(drawer, "visible", false, 3000)
        keyClick(Qt.Key_M, Qt.AltModifier)
        tryCompare(drawer, "position", 1, 3000)
    }

    function test_headerFollowsTheSignedInUser() {
        testData.useCloud(true)
        testData.setPlatform("android")
        openApp()
        openDrawer()
        verify(entry("headerTitle").visible)
        compare(entry("accountEntry").text, "Sign In")
        testData.signIn("", "ann@example.com")
        tryCompare(entry("headerUserName"), "visible", true)
        compare(entry("headerUserName").text, "User")
        compare(entry("headerEmail").text, "ann@example.com")
        verify(entry("headerEmail").visible)
        verify(!entry("headerTitle").visible)
        compare(entry("accountEntry").text, "Account")
        testData.signIn("Bea Khan", "")
        tryCompare(entry("headerUserName"), "text", "Bea Khan")
        verify(!entry("headerEmail").visible)
        testData.signOut()
        tryCompare(entry("headerTitle"), "visible", true)
    }

    // The user's name and e-mail come from the account: drawn as they are. The picture is cut to the
    // circle inside the rim, not to its square.
    function test_headerDrawsTheUserAsTheyAre() {
        testData.useCloud(true)
        testData.setPlatform("android")
        openApp()
        openDrawer()
        testData.signIn("<h1>Ann</h1>", "<b>ann</b>@example.com", testData.writePicture("red.png", "#ff0000"))
        const name = entry("headerUserName")
        tryCompare(name, "visible", true)
        compare(name.text, "<h1>Ann</h1>")
        compare(name.textFormat, Text.PlainText)
        compare(entry("headerEmail").textFormat, Text.PlainText)
        compare(entry("headerEmail").text, "<b>ann</b>@example.com")

        const picture = entry("headerPicture")
        tryCompare(entry("headerPhoto"), "ready", true, 5000)
        verify(!entry("headerPlaceholder").visible)
        // The window's picture (an item's own grab is misplaced inside the drawer's popup).
        const image = grabImage(app.contentItem)
        const at = picture.mapToItem(app.contentItem, 0, 0)
        const red = (x, y) => {
            const c = image.pixel(at.x + x, at.y + y)
            return c.r > 0.9 && c.g < 0.1 && c.b < 0.1
        }
        verify(red(picture.width / 2, picture.height / 2))
        verify(red(picture.width / 2, 8))
        verify(red(8, picture.height / 2))
        // Inside the square, outside the circle: the rim's corners are not the picture.
        verify(!red(6, 6))
        verify(!red(picture.width - 7, picture.height - 7))
        testData.signOut()
    }

    function test_sheetsOpenOverTheOpenDrawer() {
        openApp()
        const drawer = openDrawer()
        mouseClick(entry("sheetsEntry"))
        tryCompare(stack(), "depth", 2)
        tryCompare(stack().currentItem, "objectName", "sheetManagerPage")
        // Out of the way of the new screen, and open again on coming back.
        tryCompare(drawer, "visible", false)
        stack().pop()
        tryCompare(drawer, "opened", true)
        mouseClick(entry("cashBookEntry"))
        tryCompare(stack(), "depth", 2)
        tryCompare(drawer, "visible", false)
        stack().pop(StackView.Immediate)
        tryCompare(drawer, "opened", true)
    }

    function test_returningFromTheAccountScreenReloadsTheBook() {
        testData.appendConf("[cloud]\napiKey=key\nprojectId=demo-tallovan\n")
        openApp()
        openDrawer()
        tryCompare(entry("accountEntry"), "visible", true)
        mouseClick(entry("accountEntry"))
        tryCompare(findChild(app, "drawer"), "visible", false)
        tryCompare(stack(), "depth", 2)
        tryCompare(stack().currentItem, "objectName", "loginPage")
        tryCompare(stack(), "busy", false)
        // While the account screen is shown the store in use changes under the book.
        testData.writeEntryFile("2025-03-07.json",
                                '{"date": "2025-03-07", "items": [{"itemName": "Tea", "price": 40, "time": "09:15 AM"}]}')
        compare(findChild(page, "dateCard_2025-03-07"), null)
        mouseClick(findChild(stack().currentItem, "loginBackButton"))
        tryCompare(stack(), "depth", 1)
        tryVerify(() => findChild(page, "dateCard_2025-03-07") !== null, 5000)
    }

    function test_failedLaunchIsShown() {
        testData.catchLaunches(true)
        testData.captureConsole()
        testData.appendConf("[links]\nprivacyPolicy=https://example.com/privacy\n")
        openApp()
        openDrawer()
        mouseClick(entry("privacyEntry"))
        compare(testData.launched(), ["https://example.com/privacy"])
        compare(testData.consoleLines().filter(l => l.startsWith("Could not launch")),
                ["Could not launch https://example.com/privacy"])
        const bar = findChild(app, "messageBar")
        tryCompare(bar, "visible", true)
        compare(bar.text, "Could not launch https://example.com/privacy")
    }

    // ---- splash and introduction ----

    function waitForTop(name, timeout) {
        tryVerify(() => stack().currentItem && stack().currentItem.objectName === name, timeout || 5000,
                  "expected " + name + " on top")
        tryCompare(stack(), "busy", false) // a screen in transition takes no input
        return stack().currentItem
    }

    SignalSpy {
        id: startUpSpy
        signalName: "startUpFinished"
    }

    function test_splashThenIntroductionOnceThenMainScreen() {
        testData.setNotificationsEnabled(false) // the main screen asks for a message at start
        openApp({showSplash: true, splashMs: 300})
        startUpSpy.clear()
        startUpSpy.target = page.screen
        const splash = waitForTop("splashScreen")
        compare(findChild(splash, "splashTitle").text, "Tallovan")
        compare(findChild(splash, "splashTagline").text, "Simple • Smart • Secure")
        verify(page.covered)
        // The book loads beneath the splash screen.
        tryCompare(page.screen, "isLoading", false, 5000)

        const intro = waitForTop("onboardingPage")
        compare(intro.onboardingState.currentPage, 0)
        compare(findChild(intro, "onboardingTitle_0").text, "Daily Expense Tracking")
        // The main screen's message waits until the main screen is seen.
        startUpSpy.wait(10000)
        const bar = findChild(app, "messageBar")
        verify(!bar.visible)
        mouseClick(findChild(intro, "skipButton"))
        waitForTop("tallovanPage")
        compare(stack().depth, 1)
        verify(!page.covered)
        tryCompare(bar, "visible", true)
        compare(bar.text, "Notifications are disabled. You can enable them in Settings.")

        // The second start goes from the splash screen to the main screen.
        openApp({showSplash: true, splashMs: 500})
        waitForTop("splashScreen")
        waitForTop("tallovanPage")
        compare(stack().depth, 1)
    }

    function test_forwardWidensTheDotAndTicksOnTheLastPage() {
        openApp({showSplash: true, splashMs: 0})
        const intro = waitForTop("onboardingPage")
        const forward = findChild(intro, "forwardButton")
        mouseClick(forward)
        tryCompare(intro.onboardingState, "currentPage", 1)
        mouseClick(forward)
        tryCompare(intro.onboardingState, "currentPage", 2)
        tryCompare(findChild(intro, "dot_2"), "width", 30)
        tryCompare(findChild(intro, "dot_1"), "width", 10)
        compare(findChild(intro, "forwardTick").opacity, 0)
        keyClick(Qt.Key_Right)
        tryCompare(intro.onboardingState, "currentPage", 3)
        tryCompare(findChild(intro, "forwardTick"), "opacity", 1)
        tryCompare(findChild(intro, "forwardArrow"), "opacity", 0)
        keyClick(Qt.Key_Right) // the last page stays
        compare(intro.onboardingState.currentPage, 3)
        keyClick(Qt.Key_Left)
        tryCompare(intro.onboardingState, "currentPage", 2)
        keyClick(Qt.Key_PageDown)
        tryCompare(intro.onboardingState, "currentPage", 3)
        mouseClick(forward)
        waitForTop("tallovanPage")
    }

    function test_importantNoteOnPhonesOnly_data() {
        return [{tag: "desktop", platform: "desktop", note: false}, {tag: "android", platform: "android", note: true}]
    }
    function test_importantNoteOnPhonesOnly(data) {
        testData.setPlatform(data.platform)
        openApp({showSplash: true, splashMs: 0})
        const intro = waitForTop("onboardingPage")
        keyClick(Qt.Key_Escape)
        if (data.note) {
            const note = findChild(intro, "importantNoteDialog")
            tryCompare(note, "opened", true)
            compare(findChild(note, "importantNoteText").text,
                    "Any data you add is saved only on your device. If you delete the app or clear data, your information will be lost forever.")
            compare(stack().currentItem, intro)
            mouseClick(findChild(note, "understandButton"))
        }
        waitForTop("tallovanPage")
    }
}
