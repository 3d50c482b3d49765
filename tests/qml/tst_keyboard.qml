import QtQuick
import QtTest
import Tallovan

// The main screen and its drawer driven by keys alone, with the focus drawn on every control it
// reaches.
TestCase {
    id: testCase
    name: "Keyboard"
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
        AppPalette.dark = false
    }

    function dayFile(key, count) {
        const items = []
        for (let i = 1; i <= count; ++i)
            items.push({itemName: "Item " + i, price: i, time: "09:00 AM"})
        testData.writeEntryFile(key + ".json", JSON.stringify({date: key, items: items}))
    }

    function openApp() {
        app = createTemporaryObject(appComponent, testCase)
        page = findChild(app, "tallovanPage")
        tryCompare(page.screen, "isLoading", false, 5000)
        page.forceActiveFocus()
    }

    function focused() {
        return app.activeFocusItem
    }

    function linear(c) {
        return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4)
    }
    function contrast(a, b) {
        const l = c => 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b)
        const la = l(a), lb = l(b)
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
    }

    // The focused control draws its ring, and the ring stands out from what surrounds it by 3:1
    // (read from the window's drawn pixels beside the ring's line).
    function ringOf(item) {
        const queue = [item]
        if (item.background)
            queue.push(item.background)
        // A list draws its ring on its current row.
        if (item.currentItem)
            queue.push(item.currentItem)
        for (const place of queue) {
            for (let i = 0; i < place.children.length; ++i) {
                const child = place.children[i]
                if (child.objectName === "focusRing" && child.visible)
                    return child
            }
        }
        return null
    }
    function verifyFocusDrawn(item) {
        let ring = null
        tryVerify(() => (ring = ringOf(item)) !== null, 2000, "no focus ring on " + item.objectName)
        // The grab lays the scene out first, so the ring's place is read after it; a grab under
        // load can also come back empty. Both are taken again until the ring is drawn where it is.
        let image = null
        let at = null
        let drawnRing = null
        tryVerify(() => {
            image = grabImage(app.contentItem)
            at = ring.mapToItem(app.contentItem, ring.width / 2, 0)
            if (at.x < 0 || at.y < 0 || image.width <= at.x || image.height <= at.y + 5)
                return false
            drawnRing = image.pixel(Math.round(at.x), Math.round(at.y) + 1)
            // An image grabbed while the scene changes can have no pixels yet.
            return drawnRing !== undefined && contrast(drawnRing, ring.border.color) < 1.2
        }, 5000, "the ring of " + item.objectName + " is drawn where it is")
        // Just outside and just inside the ring's line: it stands out from one of them by 3:1.
        const outside = image.pixel(Math.round(at.x), Math.max(0, Math.round(at.y) - 3))
        const inside = image.pixel(Math.round(at.x), Math.round(at.y) + 5)
        const ratio = Math.max(contrast(ring.border.color, outside), contrast(ring.border.color, inside))
        verify(ratio >= 3, item.objectName + ": ring " + ring.border.color + " between " + outside + " and " + inside)
    }

    function test_tabsCardsAndReceiptByKeys_data() {
        return [{tag: "light", dark: false}, {tag: "dark", dark: true}]
    }
    function test_tabsCardsAndReceiptByKeys(data) {
        const today = PickerLogic.todayKey()
        dayFile(today, 2)
        testData.setReceiptWaitMs(0)
        openApp()
        AppPalette.dark = data.dark
        // The drawn colours are read: the window's change of theme has to have ended.
        tryVerify(() => Qt.colorEqual(app.color, AppPalette.background), 3000)
        // Tab starts at the top left: the drawer button, then the search button, then the tabs.
        keyClick(Qt.Key_Tab)
        compare(focused().objectName, "drawerButton")
        verifyFocusDrawn(focused())
        keyClick(Qt.Key_Tab)
        compare(focused().objectName, "searchButton")
        verifyFocusDrawn(focused())
        keyClick(Qt.Key_Tab)
        compare(focused().objectName, "tabAll")
        verifyFocusDrawn(focused())
        // Right and Left walk the tabs and choose them; Ctrl+Tab and Ctrl+Page Down too.
        const tabBar = findChild(page, "tabBar")
        keyClick(Qt.Key_Right)
        compare(tabBar.currentIndex, 1)
        compare(focused().objectName, "tabWeekly")
        keyClick(Qt.Key_Left)
        compare(tabBar.currentIndex, 0)
        keyClick(Qt.Key_Tab, Qt.ControlModifier)
        compare(tabBar.currentIndex, 1)
        keyClick(Qt.Key_PageDown, Qt.ControlModifier)
        compare(tabBar.currentIndex, 2)
        keyClick(Qt.Key_PageUp, Qt.ControlModifier)
        compare(tabBar.currentIndex, 1)
        keyClick(Qt.Key_Left)
        compare(tabBar.currentIndex, 0)

        // Onwards to the card's buttons; Space on Edit opens the edit page.
        const card = findChild(findChild(page, "tabContent0"), "dateCard_" + today)
        const seen = []
        for (let i = 0; i < 12 && focused() !== findChild(card, "editButton"); ++i) {
            keyClick(Qt.Key_Tab)
            seen.push(focused().objectName)
            if (focused().visualFocus !== undefined && ["deleteButton", "saveButton"].includes(focused().objectName))
                verifyFocusDrawn(focused())
        }
        compare(focused(), findChild(card, "editButton"), seen.join())
        verifyFocusDrawn(focused())
        // The cards of the tabs not shown are passed over: after the last card, the floating button.
        keyClick(Qt.Key_Tab)
        compare(focused().objectName, "floatingButton")
        keyClick(Qt.Key_Backtab)
        compare(focused(), findChild(card, "editButton"))
        const stack = findChild(app, "rootStack")
        keyClick(Qt.Key_Space)
        tryCompare(stack, "depth", 2)
        tryCompare(stack.currentItem, "objectName", "editItemsPage")
        keyClick(Qt.Key_Escape)
        tryCompare(stack, "depth", 1)
        tryCompare(stack, "busy", false)

        // The period receipt of the Weekly tab: the floating button, by keys.
        page.forceActiveFocus()
        keyClick(Qt.Key_Tab, Qt.ControlModifier)
        compare(tabBar.currentIndex, 1)
        keyClick(Qt.Key_Backtab)
        compare(focused().objectName, "floatingButton")
        keyClick(Qt.Key_Return)
        tryVerify(() => stack.currentItem.objectName === "pdfPreviewPage", 15000)
    }

    // Every entry of the drawer is reached with Down (Up goes back) and chosen with Return or Space.
    function test_drawerByKeys() {
        openApp()
        const drawer = findChild(app, "drawer")
        keyClick(Qt.Key_F10)
        tryCompare(drawer, "opened", true, 3000)
        compare(focused().objectName, "sheetsEntry")
        verifyFocusDrawn(focused())
        const order = ["sheetsEntry", "cashBookEntry", "insightsEntry", "importExportEntry", "restoreEntry",
                       "lightModeEntry", "darkModeEntry", "systemModeEntry", "monthlyBudgetEntry",
                       "remindWhenClosedSwitch", "privacyEntry"]
        for (let i = 1; i < order.length; ++i) {
            keyClick(Qt.Key_Down)
            compare(focused().objectName, order[i])
            verifyFocusDrawn(focused())
        }
        keyClick(Qt.Key_Up)
        compare(focused().objectName, "remindWhenClosedSwitch")
        // The switch by Return, and back by Space; it says its state.
        const toggle = focused()
        keyClick(Qt.Key_Return)
        tryCompare(toggle, "checked", true)
        tryVerify(() => testData.remindersEntryInstalled())
        tryCompare(toggle, "enabled", true)
        toggle.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        tryCompare(toggle, "checked", false)
        tryVerify(() => !testData.remindersEntryInstalled())
        tryCompare(toggle, "enabled", true)

        // A theme entry by Return: the drawer closes, the theme changes, the entry says it is chosen.
        const dark = findChild(drawer, "darkModeEntry")
        verify(!dark.checked)
        dark.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        tryCompare(drawer, "visible", false, 3000)
        tryCompare(AppPalette, "dark", true)
        verify(dark.checked)
        verify(!findChild(drawer, "systemModeEntry").checked)

        // The budget by keys: Return opens its dialog on the field, Return saves what was typed.
        keyClick(Qt.Key_M, Qt.AltModifier)
        tryCompare(drawer, "opened", true, 3000)
        findChild(drawer, "monthlyBudgetEntry").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        const budget = findChild(app, "monthlyBudgetDialog")
        tryCompare(budget, "opened", true, 3000)
        compare(focused().objectName, "budgetField")
        keyClick(Qt.Key_5)
        keyClick(Qt.Key_0)
        keyClick(Qt.Key_0)
        keyClick(Qt.Key_Return)
        tryCompare(budget, "visible", false, 3000)
        compare(findChild(drawer, "monthlyBudgetEntry").text, "Monthly budget: 500…")

        // Sheets by Return, and the keys are the sheet screen's.
        keyClick(Qt.Key_M, Qt.AltModifier)
        tryCompare(drawer, "opened", true, 3000)
        compare(focused().objectName, "sheetsEntry")
        keyClick(Qt.Key_Return)
        const stack = findChild(app, "rootStack")
        tryCompare(stack, "depth", 2)
        tryCompare(stack.currentItem, "objectName", "sheetManagerPage")
    }

    // The drawer dims the screen behind it, also after it comes back with the main screen, and in
    // the dark theme it darkens rather than brightens.
    function test_drawerDimsFromDrawnPixelsAfterSheets_data() {
        return [{tag: "light", dark: false}, {tag: "dark", dark: true}]
    }
    function test_drawerDimsFromDrawnPixelsAfterSheets(data) {
        openApp()
        AppPalette.dark = data.dark
        const drawer = findChild(app, "drawer")
        const stack = findChild(app, "rootStack")
        const spot = () => grabImage(app.contentItem).pixel(app.width - 30, app.height / 2)
        const undimmed = spot()
        mouseClick(findChild(page, "drawerButton"))
        tryCompare(drawer, "position", 1, 3000)
        const dimmed = spot()
        mouseClick(findChild(drawer, "sheetsEntry"))
        tryCompare(stack, "depth", 2)
        tryCompare(stack, "busy", false)
        stack.pop()
        tryCompare(drawer, "opened", true, 3000)
        tryCompare(stack, "busy", false)
        wait(50)
        const back = spot()
        const lum = c => 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b)
        verify(lum(dimmed) < lum(undimmed), "dimmed " + dimmed + " from " + undimmed)
        // The page under the drawer's dim: the background laid under the palette's dim colour.
        const dim = AppPalette.dim
        const expected = Qt.rgba(AppPalette.background.r * (1 - dim.a), AppPalette.background.g * (1 - dim.a),
                                 AppPalette.background.b * (1 - dim.a), 1)
        for (const c of [dimmed, back])
            verify(Math.abs(c.r - expected.r) < 0.04 && Math.abs(c.g - expected.g) < 0.04,
                   c + " is not " + expected)
    }

    // A day of more than ten items shows ten rows and offers the rest on the edit page; the mouse
    // wheel over its card scrolls the page.
    function test_longDayShowsTenRowsAndShowAll() {
        const today = PickerLogic.todayKey()
        dayFile(today, 600)
        dayFile("2022-03-01", 3)
        dayFile("2022-03-02", 3)
        openApp()
        const card = findChild(findChild(page, "tabContent0"), "dateCard_" + today)
        const rows = []
        const walk = item => {
            for (let i = 0; i < item.children.length; ++i) {
                if (item.children[i].objectName === "itemName")
                    rows.push(item.children[i].text)
                walk(item.children[i])
            }
        }
        walk(card)
        compare(rows.length, 10)
        compare(rows[9], "Item 10")
        const showAll = findChild(card, "showAllButton")
        compare(showAll.text, "Show all 600 items")
        verify(showAll.visible)

        const list = findChild(findChild(page, "tabContent0"), "dateList")
        const start = list.contentY
        // A turn of the wheel is a series of events: the view takes its speed from the time
        // between them, and may spend the first ones (whose time it cannot compare) on that alone.
        tryVerify(() => {
            mouseWheel(card, card.width / 2, card.height / 3, 0, -120)
            return list.contentY > start
        }, 3000, "the page scrolls under the wheel")

        showAll.forceActiveFocus(Qt.TabFocusReason)
        verifyFocusDrawn(showAll)

        keyClick(Qt.Key_Space)
        const stack = findChild(app, "rootStack")
        tryCompare(stack.currentItem, "objectName", "editItemsPage")
        compare(stack.currentItem.dateKey, today)
    }

    function pushed(open, objectName) {
        const stack = findChild(app, "rootStack")
        open()
        tryCompare(stack, "busy", false, 5000)
        tryVerify(() => stack.currentItem.objectName === objectName, 5000)
        return stack.currentItem
    }
    function isTextField(item) {
        return item.cursorPosition !== undefined
    }
    // Tab from the screen round its controls: each one the focus reaches draws its ring where it
    // can be seen (read from the grab), whatever it sits on: the page, a card, a dialog, a band.
    function test_everyTabStopDrawsItsRing_data() {
        const screens = ["main", "edit", "cashbook", "sheets", "insights", "login"]
        const rows = []
        for (const screen of screens) {
            rows.push({tag: screen + " light", screen: screen, dark: false})
            rows.push({tag: screen + " dark", screen: screen, dark: true})
        }
        return rows
    }
    function test_everyTabStopDrawsItsRing(data) {
        const today = PickerLogic.todayKey()
        dayFile(today, 3)
        dayFile("2022-03-01", 2)
        testData.writeCashbookFile(JSON.stringify({entries: [{date: today + "T09:00:00.000", remark: "Pay",
                                                              amount: 500, type: "credit"}]}))
        testData.resetSheets()
        testData.writeSheetFile("Default", JSON.stringify({sheetName: "Default", items: [
            {name: "Rice", price: 640, date: "2025-03-05T14:30:00.000", status: "tick"}]}))
        openApp()
        AppPalette.dark = data.dark
        tryVerify(() => Qt.colorEqual(app.color, AppPalette.background), 3000)
        let screen = page
        if (data.screen === "edit")
            screen = pushed(() => page.openEditPage(today), "editItemsPage")
        else if (data.screen === "cashbook")
            screen = pushed(() => page.openCashBook(), "creditDebitPage")
        else if (data.screen === "sheets")
            screen = pushed(() => page.openSheets(), "sheetManagerPage")
        else if (data.screen === "insights")
            screen = pushed(() => page.openInsights(), "insightsPage")
        else if (data.screen === "login")
            screen = pushed(() => page.openAccountScreen(), "loginPage")
        if (screen.screen && screen.screen.isLoading !== undefined)
            tryCompare(screen.screen, "isLoading", false, 5000)
        screen.forceActiveFocus()
        const seen = []
        for (let i = 0; i < 60; ++i) {
            keyClick(Qt.Key_Tab)
            const item = focused()
            if (seen.length > 0 && item === seen[0])
                break
            seen.push(item)
            if (!isTextField(item))
                verifyFocusDrawn(item)
        }
        verify(seen.length >= 3, seen.map(i => i.objectName).join())
        testData.writeCashbookFile("")
        testData.resetSheets()
    }

    function cardOf(item) {
        for (let p = item; p; p = p.parent) {
            if (p.objectName.startsWith("dateCard_"))
                return p.objectName.substring(9)
        }
        return ""
    }
    // Tab reaches every card of a long book, each in turn, and the list scrolls to each control
    // (clear of the floating button); Page Down / Page Up and Ctrl+Down / Ctrl+Up go card by card.
    function test_tabReachesEveryCardInView() {
        const keys = []
        const now = new Date()
        for (let i = 0; i < 12; ++i) {
            const day = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 3 * i)
            keys.push(Qt.formatDate(day, "yyyy-MM-dd"))
            dayFile(keys[i], i === 1 ? 14 : 2)
        }
        openApp()
        const list = findChild(findChild(page, "tabContent0"), "dateList")
        const floating = findChild(page, "floatingButton")
        findChild(page, "tabAll").forceActiveFocus(Qt.TabFocusReason)
        const reached = []
        for (let i = 0; i < 80 && focused() !== floating; ++i) {
            keyClick(Qt.Key_Tab)
            const key = cardOf(focused())
            if (key === "")
                continue
            if (reached[reached.length - 1] !== key)
                reached.push(key)
            // In the list's view, above the floating button (once laid out, before the next frame).
            let top = 0, bottom = 0
            tryVerify(() => {
                top = focused().mapToItem(list, 0, 0).y
                bottom = focused().mapToItem(app.contentItem, 0, focused().height).y
                return top >= 0 && bottom <= floating.mapToItem(app.contentItem, 0, 0).y - 4
            }, 2000, focused().objectName + " of " + key + " at " + top + ".." + bottom)
        }
        compare(reached, keys)
        verify(list.contentY > 1000, "scrolled to " + list.contentY)

        // Back from the floating button: the last card's last control, its ring drawn.
        compare(focused(), floating)
        keyClick(Qt.Key_Backtab)
        compare(focused().objectName, "editButton")
        compare(cardOf(focused()), keys[11])
        verifyFocusDrawn(focused())
        keyClick(Qt.Key_PageUp)
        compare(cardOf(focused()), keys[10])
        compare(focused().objectName, "deleteButton")
        keyClick(Qt.Key_Down, Qt.ControlModifier)
        compare(cardOf(focused()), keys[11])
        // From the top: Page Down from the tab, then card by card, the long day's "Show all" first.
        list.positionViewAtBeginning()
        findChild(page, "tabAll").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_PageDown)
        compare(cardOf(focused()), keys[0])
        keyClick(Qt.Key_PageDown)
        compare(focused().objectName, "showAllButton")
        keyClick(Qt.Key_Up, Qt.ControlModifier)
        compare(cardOf(focused()), keys[0])
        verifyFocusDrawn(focused())
    }

    // After a date search by keys the focus is on the searched date's card, drawn.
    function test_dateSearchLeavesTheFocusOnItsCard() {
        const today = PickerLogic.todayKey()
        dayFile(today, 2)
        dayFile("2022-03-01", 2)
        openApp()
        keyClick(Qt.Key_F, Qt.ControlModifier)
        const picker = findChild(app, "searchDatePicker")
        tryCompare(picker, "opened", true, 3000)
        keyClick(Qt.Key_Return)
        tryCompare(picker, "visible", false, 3000)
        tryVerify(() => cardOf(focused()) === today, 3000, "focus on " + focused())
        verifyFocusDrawn(focused())
        // A search cancelled from the keys: the search button, drawn.
        findChild(page, "viewAllButton").clicked()
        page.forceActiveFocus()
        keyClick(Qt.Key_F, Qt.ControlModifier)
        tryCompare(picker, "opened", true, 3000)
        keyClick(Qt.Key_Escape)
        tryCompare(picker, "visible", false, 3000)
        tryCompare(focused(), "objectName", "searchButton")
        verifyFocusDrawn(focused())
    }

    // Back from the sheets by Escape, the drawer is open again (as it was left), with the focus on
    // the entry that was chosen, and the screen's keys for the other screens still work.
    function test_keysAfterComingBackToTheDrawer() {
        openApp()
        const drawer = findChild(app, "drawer")
        const stack = findChild(app, "rootStack")
        keyClick(Qt.Key_F10)
        tryCompare(drawer, "opened", true, 3000)
        keyClick(Qt.Key_Return)
        tryCompare(stack, "busy", false, 5000)
        tryCompare(stack.currentItem, "objectName", "sheetManagerPage")
        keyClick(Qt.Key_Escape)
        tryCompare(stack, "depth", 1, 5000)
        tryCompare(drawer, "opened", true, 3000)
        tryCompare(focused(), "objectName", "sheetsEntry")
        verifyFocusDrawn(focused())
        keyClick(Qt.Key_C, Qt.ControlModifier | Qt.ShiftModifier)
        tryCompare(stack, "busy", false, 5000)
        tryCompare(stack.currentItem, "objectName", "creditDebitPage")
    }
}
