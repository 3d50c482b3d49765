import QtQuick
import QtQuick.Controls
import QtTest
import Tallovan

// What a screen reader meets on every screen and dialog: each control named, each choice saying
// whether it is chosen, each text field labelled (the accessibility tree, walked in C++). And the
// colours drawn where the palette alone cannot tell: the date picker, the login form, the bars.
TestCase {
    id: testCase
    name: "Accessibility"
    when: windowShown
    width: 900
    height: 700

    Component {
        id: appComponent
        MyApp {}
    }

    property var app
    property var page
    property var stack

    function init() {
        failOnWarning(/.?/)
        testData.reset(Qt.formatDate(new Date(), "yyyy-MM-dd"))
    }
    function cleanup() {
        if (AuthController.signedIn)
            testData.signOutNow()
        testData.resetShell()
        testData.failFileOpens(false)
        AppPalette.dark = false
    }

    function openApp(props) {
        app = createTemporaryObject(appComponent, testCase, props || {})
        page = findChild(app, "tallovanPage")
        stack = findChild(app, "rootStack")
        if (!props)
            tryCompare(page.screen, "isLoading", false, 5000)
    }
    function pushed(open, objectName) {
        open()
        tryCompare(stack, "busy", false, 5000)
        tryVerify(() => stack.currentItem.objectName === objectName, 5000)
        return stack.currentItem
    }
    function opened(dialog) {
        tryCompare(dialog, "opened", true, 5000)
        return dialog
    }
    function closeDialog(dialog) {
        dialog.close()
        tryCompare(dialog, "visible", false, 5000)
    }
    function expectNamed(where) {
        compare(testData.accessibilityProblems(app), [], where)
    }

    function linear(c) {
        return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4)
    }
    function luminance(c) {
        return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b)
    }
    function contrast(a, b) {
        const la = luminance(a), lb = luminance(b)
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
    }

    function test_everyScreenIsNamed() {
        testData.appendConf("[cloud]\napiKey=key\nprojectId=demo-tallovan\n")
        const today = PickerLogic.todayKey()
        testData.writeEntryFile(today + ".json",
                                JSON.stringify({date: today, items: [{itemName: "Tea", price: 40, time: "09:15 AM"}]}))
        testData.setReceiptWaitMs(0)
        testData.resetSheets()
        testData.writeSheetFile("Default", JSON.stringify({sheetName: "Default", items: [
            {name: "Rice", price: 640, date: "2025-03-05T14:30:00.000", status: "tick"}]}))
        openApp()
        expectNamed("main screen")

        const drawer = findChild(app, "drawer")
        drawer.open()
        tryCompare(drawer, "position", 1, 3000)
        expectNamed("drawer")
        // The theme entries are a choice of three with the current one checked; the reminders
        // switch says its state.
        const themes = ["lightModeEntry", "darkModeEntry", "systemModeEntry"].map(name => findChild(drawer, name))
        compare(themes.map(entry => entry.Accessible.role), [Accessible.RadioButton, Accessible.RadioButton,
                                                             Accessible.RadioButton])
        compare(themes.map(entry => entry.checked), [false, false, true])
        const reminders = findChild(drawer, "remindWhenClosedSwitch")
        verify(reminders.checkable)
        compare(reminders.checked, false)
        drawer.closeNow()
        tryCompare(drawer, "visible", false)

        const add = findChild(app, "addEntryDialog")
        page.openAddDialog()
        opened(add)
        expectNamed("add-entry dialog")
        const datePicker = findChild(add, "datePicker")
        datePicker.openToday()
        opened(datePicker)
        expectNamed("date picker")
        closeDialog(datePicker)
        closeDialog(add)

        const clear = findChild(app, "deleteDialog")
        clear.ask(today)
        opened(clear)
        expectNamed("Clear Data")
        closeDialog(clear)

        const edit = pushed(() => page.openEditPage(today), "editItemsPage")
        expectNamed("edit page")
        stack.pop(StackView.Immediate)

        const cash = pushed(() => page.openCashBook(), "creditDebitPage")
        expectNamed("cash book")
        mouseClick(findChild(cash, "cashInButton"))
        const cashDialog = opened(findChild(cash, "cashDialog"))
        expectNamed("Cash IN")
        closeDialog(cashDialog)
        stack.pop(StackView.Immediate)

        const sheets = pushed(() => page.openSheets(), "sheetManagerPage")
        tryCompare(sheets.screen, "isLoading", false, 5000)
        expectNamed("sheets")
        // An item's mark: Tick and Cross are toggles in its state, and the row says it.
        const row = findChild(sheets, "sheetRow")
        verify(findChild(row, "tickButton").children[0].checked)
        verify(!findChild(row, "crossButton").children[0].checked)
        compare(row.Accessible.name, "1. Rice, 640, ticked")
        mouseClick(findChild(sheets, "addItemFab"))
        const itemDialog = opened(findChild(sheets, "sheetItemDialog"))
        expectNamed("Add Item")
        closeDialog(itemDialog)
        stack.pop(StackView.Immediate)

        page.screen.startDailyReceipt(today)
        tryVerify(() => stack.currentItem.objectName === "pdfPreviewPage", 15000)
        tryCompare(stack, "busy", false, 5000)
        expectNamed("preview")
        stack.pop(StackView.Immediate)

        pushed(() => page.openImportExport(), "importExportPage")
        expectNamed("Import / Export")
        stack.pop(StackView.Immediate)
        pushed(() => page.openRestore(), "restorePage")
        expectNamed("Restore")
        stack.pop(StackView.Immediate)

        pushed(() => page.openAccountScreen(), "loginPage")
        expectNamed("login")
        stack.pop(StackView.Immediate)
    }

    // The walk itself: each fault it is there to find, in a small window of its own.
    Component {
        id: namelessButton
        Window {
            visible: true
            ToolButton {}
        }
    }
    Component {
        id: radiosNoneChecked
        Window {
            visible: true
            Column {
                RadioButton { text: "One" }
                RadioButton { text: "Two" }
            }
        }
    }
    Component {
        id: toggleWithoutState
        Window {
            visible: true
            Item {
                width: 40
                height: 40
                Accessible.role: Accessible.Button
                Accessible.name: "Remind me"
                Accessible.onToggleAction: {}
            }
        }
    }
    Component {
        id: clean
        Window {
            visible: true
            Column {
                ToolButton { text: "Back" }
                RadioButton { text: "One"; checked: true }
                RadioButton { text: "Two" }
                Switch { text: "Remind me" }
            }
        }
    }
    function test_theWalkFindsEachFault_data() {
        return [
            {tag: "a nameless button", fixture: namelessButton, problem: "no name"},
            {tag: "a radio group without a checked member", fixture: radiosNoneChecked, problem: "no checked member"},
            {tag: "a toggle without a state", fixture: toggleWithoutState, problem: "no checked state"},
            {tag: "none", fixture: clean, problem: ""}
        ]
    }
    function test_theWalkFindsEachFault(data) {
        const window = createTemporaryObject(data.fixture, testCase)
        tryCompare(window, "visible", true)
        const problems = testData.accessibilityProblems(window)
        if (data.problem === "")
            compare(problems, [])
        else
            verify(problems.length === 1 && problems[0].startsWith(data.problem), JSON.stringify(problems))
    }

    function test_profileIsNamed() {
        const email = "named." + Date.now() + "@example.com"
        const uid = testData.addAccount(email, "secret1", "Ann")
        testData.putCloudDocument("users/" + uid, JSON.stringify({"uid": uid, "email": email, "displayName": "Ann"}))
        testData.signInNow(email, "secret1")
        tryCompare(AuthController, "signedIn", true, 5000)
        testData.appendConf("[cloud]\napiKey=key\nprojectId=demo-tallovan\n")
        openApp()
        pushed(() => page.openAccountScreen(), "userProfilePage")
        expectNamed("profile")
    }

    // The date picker's weekday headings, the login form's captions and every kind of message
    // bar: their drawn text on their drawn background, in both themes.
    function test_drawnContrast_data() {
        return [{tag: "light", dark: false}, {tag: "dark", dark: true}]
    }
    function test_drawnContrast(data) {
        testData.appendConf("[cloud]\napiKey=key\nprojectId=demo-tallovan\n")
        openApp()
        AppPalette.dark = data.dark
        const picker = findChild(app, "searchDatePicker")
        picker.openToday()
        opened(picker)
        const sunday = findChild(findChild(picker, "weekdayRow"), "weekday_Sun")
        verify(sunday !== null)
        verify(contrast(sunday.color, picker.background.color) >= 4.5,
                        "weekday " + sunday.color + " on " + picker.background.color)
        closeDialog(picker)

        const login = pushed(() => page.openAccountScreen(), "loginPage")
        const email = findChild(login, "emailFieldInput")
        verify(contrast(email.placeholderTextColor, AppPalette.surface) >= 4.5, "placeholder " + email.placeholderTextColor)
        stack.pop(StackView.Immediate)

        const bar = findChild(app, "messageBar")
        for (const kind of [{}, {darkBlue: true}, {danger: true}, {warning: true}]) {
            bar.show("A message", 60000, kind.darkBlue === true, kind)
            tryCompare(bar, "opened", true)
            const text = findChild(bar, "messageBarText")
            verify(contrast(text.color, bar.background.color) >= 4.5, JSON.stringify(kind))
            if (kind.darkBlue) {
                // Dark blue in both themes.
                verify(bar.background.color.b > bar.background.color.r && luminance(bar.background.color) < 0.1,
                       "dark blue: " + bar.background.color)
            }
            bar.close()
            tryCompare(bar, "visible", false)
        }
    }

    // Floating captions: a filled field keeps saying what it holds.
    function test_filledFieldsKeepTheirCaption() {
        openApp()
        page.openAddDialog()
        const dialog = opened(findChild(app, "addEntryDialog"))
        const caption = field => findChild(findChild(dialog, field), "fieldCaption")
        verify(!caption("nameField").visible)
        compare(findChild(dialog, "nameField").Accessible.name, "Item Name")
        keyClick(Qt.Key_T)
        compare(findChild(dialog, "nameField").text, "t")
        verify(caption("nameField").visible)
        compare(caption("nameField").text, "Item Name")
        // Date and time are filled from the start.
        verify(caption("dateField").visible)
        compare(caption("dateField").text, "Date")
        compare(caption("timeField").text, "Time")
        verify(caption("timeField").visible)
    }

    // Share → Open with no program for PDF files: a warning bar says so and where the copy is.
    function test_noPdfProgramNamesTheFolder() {
        const today = PickerLogic.todayKey()
        testData.writeEntryFile(today + ".json",
                                JSON.stringify({date: today, items: [{itemName: "Tea", price: 40, time: "09:15 AM"}]}))
        testData.setReceiptWaitMs(0)
        testData.failFileOpens(true)
        testData.captureConsole()
        openApp()
        page.screen.startDailyReceipt(today)
        tryVerify(() => stack.currentItem.objectName === "pdfPreviewPage", 15000)
        const preview = stack.currentItem
        const path = testData.otherFilePath("Receipt.pdf")
        verify(!preview.preview.openSaved(path))
        const bar = findChild(preview, "previewMessageBar")
        tryCompare(bar, "visible", true)
        const folder = path.substring(0, path.lastIndexOf("/"))
        compare(bar.text, "No program to open PDF files was found. The receipt is saved in " + folder)
        verify(bar.warning)
        compare(bar.background.color, AppPalette.warning)
    }

    // The three seconds count from the first frame that draws the logo.
    function test_splashCountsFromTheDrawnLogo() {
        testData.setNotificationsEnabled(true)
        openApp({showSplash: true, splashMs: 400})
        const splash = findChild(app, "splashScreen")
        verify(splash !== null)
        let shownAt = 0
        let endedAt = 0
        splash.logoShown.connect(() => shownAt = Date.now())
        splash.finished.connect(() => endedAt = Date.now())
        tryVerify(() => endedAt > 0, 5000)
        verify(shownAt > 0)
        verify(endedAt - shownAt >= 390, (endedAt - shownAt) + " ms")
    }

    // The "New Feature!" bubble waits for the introduction, is stored as shown only once it
    // shows, and Escape ends it.
    function test_showcaseAfterTheIntroductionAndEscape() {
        testData.writeConf("[General]\nlastSummaryDate=" + Qt.formatDate(new Date(), "yyyy-MM-dd") + "\n")
        testData.setNotificationsEnabled(true)
        openApp({showSplash: true, splashMs: 0})
        tryVerify(() => stack.currentItem && stack.currentItem.objectName === "onboardingPage", 5000)
        tryCompare(page.screen, "isLoading", false, 5000)
        const startUp = signalSpy.createObject(testCase, {target: page.screen, signalName: "startUpFinished"})
        startUp.wait(10000) // the showcase was asked for before the start-up's last step
        verify(page.showcaseWaiting)
        verify(!testData.confText().includes("hasShownCreditDebitTutorial_v14"))
        tryCompare(stack, "busy", false) // the introduction has come in whole
        mouseClick(findChild(stack.currentItem, "skipButton"))
        const showcase = findChild(app, "showcaseHost")
        tryCompare(showcase, "opened", true, 5000)
        tryVerify(() => testData.confText().includes("hasShownCreditDebitTutorial_v14=true"), 3000)
        keyClick(Qt.Key_Escape)
        tryCompare(showcase, "visible", false)
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }
}
