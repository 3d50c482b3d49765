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
    function verifyFocusDrawn(item) {
        let ring = null
        for (let i = 0; i < item.children.length && !ring; ++i) {
            if (item.children[i].objectName === "focusRing")
                ring = item.children[i]
        }
        if (!ring && item.background) {
            for (let i = 0; i < item.background.children.length && !ring; ++i) {
                if (item.background.children[i].objectName === "focusRing")
                    ring = item.background.children[i]
            }
        }
        verify(ring !== null, "no focus ring on " + item.objectName)
        tryCompare(ring, "visible", true)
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
        verify(!dark.Accessible.checked)
        dark.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        tryCompare(drawer, "visible", false, 3000)
        tryCompare(AppPalette, "dark", true)
        verify(dark.Accessible.checked)
        verify(!findChild(drawer, "systemModeEntry").Accessible.checked)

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

        showAll.forceActiveFocus(Qt.TabFocusReason)
        verifyFocusDrawn(showAll)

        const list = findChild(findChild(page, "tabContent0"), "dateList")
        compare(list.contentY, list.originY - list.topMargin)
        const start = list.contentY
        // A turn of the wheel is a series of events: the view takes its speed from the time
        // between them, and may spend the first (whose time it cannot compare) on that alone.
        for (let i = 0; i < 3; ++i)
            mouseWheel(card, card.width / 2, card.height / 3, 0, -120)
        tryVerify(() => list.contentY > start, 3000, "the page scrolls under the wheel")

        keyClick(Qt.Key_Space)
        const stack = findChild(app, "rootStack")
        tryCompare(stack.currentItem, "objectName", "editItemsPage")
        compare(stack.currentItem.dateKey, today)
    }
}
