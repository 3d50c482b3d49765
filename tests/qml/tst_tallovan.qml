import QtQuick
import QtQuick.Controls
import QtTest
import Tallovan

TestCase {
    id: testCase
    name: "Tallovan"
    when: windowShown
    width: 900
    height: 700

    Component {
        id: appComponent
        MyApp {}
    }

    property var app
    property var page
    property var screen

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        testData.pinClock("")
        testData.setZone("")
    }

    function openApp() {
        app = createTemporaryObject(appComponent, testCase)
        page = findChild(app, "tallovanPage")
        screen = page.screen
        tryCompare(screen, "isLoading", false, 5000)
    }

    function freshApp() {
        testData.reset(Qt.formatDate(new Date(), "yyyy-MM-dd"))
        openApp()
    }

    function dayKey(offset) {
        const d = new Date()
        d.setDate(d.getDate() + offset)
        return Qt.formatDate(d, "yyyy-MM-dd")
    }

    // Fills the add dialog and presses "Add Entry".
    function add(name, price, date) {
        const dialog = findChild(app, "addEntryDialog")
        if (dialog.visible && dialog.saving) // the last entry went in; the dialog is closing
            tryCompare(dialog, "visible", false, 15000)
        if (!dialog.visible) {
            page.openAddDialog()
            tryCompare(dialog, "opened", true, 15000)
        }
        findChild(dialog, "nameField").text = name
        findChild(dialog, "priceField").text = price
        if (date)
            findChild(dialog, "dateField").text = date
        mouseClick(findChild(dialog, "addEntryButton"))
        return dialog
    }

    // The grid's day cells are visual children only, out of findChild's reach.
    function dayCell(picker, key) {
        const cells = findChild(picker, "monthGrid").contentItem.children
        for (let i = 0; i < cells.length; ++i) {
            if (cells[i].objectName === "day_" + key)
                return cells[i]
        }
        return null
    }

    function names(key) {
        return screen.card(key).rows.map(r => r.name)
    }

    function test_addDialogValidatesThenAddsNewestFirst() {
        freshApp()
        const today = screen.todayKey()
        let dialog = add("", "")
        compare(findChild(dialog, "nameError").text, "Enter name")
        compare(findChild(dialog, "priceError").text, "Enter price")
        verify(dialog.opened)

        add("Tea", "12.5")
        compare(findChild(dialog, "nameError").text, "")
        compare(findChild(dialog, "priceError").text, "Enter price")
        verify(dialog.opened)

        add("Tea", "-15")
        tryCompare(dialog, "visible", false, 15000)
        add("Bread", "40")
        tryCompare(dialog, "visible", false, 15000)
        compare(names(today), ["Bread", "Tea"])
        compare(screen.card(today).total, "25")
        compare(findChild(page, "grandTotal").text, "25")
        verify(testData.entryFileExists(today))

        // A new, older date takes its place by date.
        add("Fuel", "300", dayKey(-3))
        tryCompare(dialog, "visible", false, 15000)
        add("Milk", "30", dayKey(-1))
        tryCompare(dialog, "visible", false, 15000)
        compare(screen.tabs[0].keys, [today, dayKey(-1), dayKey(-3)])
    }

    function test_editKeepsThePlaceAndDeletingRenumbers() {
        freshApp()
        const today = screen.todayKey()
        for (const [n, p] of [["C", "3"], ["B", "2"], ["A", "1"]])
            add(n, p)
        tryCompare(findChild(app, "addEntryDialog"), "visible", false, 15000)

        page.openEditPage(today)
        const edit = findChild(app, "editItemsPage")
        tryVerify(() => edit.StackView.status === StackView.Active)
        verify(edit.editState._updateItem(1, "Butter", "20", "10:00 AM"))
        verify(!edit.editState._updateItem(0, "A", "1.5", "10:00 AM"))
        compare(edit.editState.rows.map(r => r.name), ["A", "Butter", "C"])

        edit.editState._deleteItem(1)
        compare(edit.editState.countText, "2 items")
        compare(edit.editState.rows.map(r => r.number + r.name), ["1A", "2C"])

        mouseClick(findChild(edit, "backButton"))
        tryVerify(() => findChild(app, "editItemsPage") === null)
        compare(names(today), ["A", "C"])
        compare(screen.card(today).total, "4")
    }

    function test_deleteAllRemovesTheDateAndItsFile() {
        freshApp()
        const key = dayKey(-2)
        add("Tea", "10", key)
        tryCompare(findChild(app, "addEntryDialog"), "visible", false, 15000)
        verify(testData.entryFileExists(key))
        const card = findChild(page, "dateCard_" + key)
        mouseClick(findChild(card, "deleteButton"))
        const dialog = findChild(app, "deleteDialog")
        tryCompare(dialog, "opened", true, 15000)
        mouseClick(findChild(dialog, "deleteAllButton"))
        tryCompare(dialog, "visible", false, 15000)
        compare(screen.tabs[0].keys, [])
        verify(screen.tabs[0].welcome)
        verify(!testData.entryFileExists(key))
        compare(findChild(page, "grandTotal").text, "0")
    }

    function test_weeklyViewAllAndTheSaveButton() {
        freshApp()
        const today = screen.todayKey()
        add("Tea", "10")
        tryCompare(findChild(app, "addEntryDialog"), "visible", false, 15000)
        // A date a month back opens its own week option.
        add("Old", "5", dayKey(-35))
        tryCompare(findChild(app, "addEntryDialog"), "visible", false, 15000)

        findChild(page, "tabBar").currentIndex = 1
        tryCompare(screen, "selectedTabIndex", 1)
        const weeks = screen.weekOptions
        screen.selectWeek(weeks[weeks.length - 1].value)
        compare(screen.tabs[1].keys, [dayKey(-35)])
        compare(findChild(page, "weekBox").displayText, "Select Week")
        mouseClick(findChild(page, "viewAllButton"))
        compare(screen.tabs[1].keys, [today])
        verify(screen.tabs[1].header.startsWith("Selected Week: "))

        const weeklyCard = findChild(findChild(page, "tabContent1"), "dateCard_" + today)
        verify(!findChild(weeklyCard, "saveButton").visible)
        findChild(page, "tabBar").currentIndex = 2
        tryCompare(screen, "selectedTabIndex", 2)
        verify(!findChild(findChild(findChild(page, "tabContent2"), "dateCard_" + today), "saveButton").visible)
        findChild(page, "tabBar").currentIndex = 0
        tryCompare(screen, "selectedTabIndex", 0)
        verify(findChild(findChild(findChild(page, "tabContent0"), "dateCard_" + today), "saveButton").visible)
    }

    function test_returnInAFieldAddsTheEntryOnce() {
        freshApp()
        const today = screen.todayKey()
        const dialog = findChild(app, "addEntryDialog")
        page.openAddDialog()
        tryCompare(dialog, "opened", true, 15000)
        findChild(dialog, "nameField").text = "Samosa"
        const price = findChild(dialog, "priceField")
        price.forceActiveFocus()
        keyClick("3")
        keyClick("5")
        keyClick(Qt.Key_Return)
        tryCompare(dialog, "visible", false, 15000)
        keyClick(Qt.Key_Return)
        compare(names(today), ["Samosa"])
    }

    function test_aCardsSaveButtonOpensTheDailyReceiptInThePreview() {
        freshApp()
        const today = screen.todayKey()
        add("Tea", "40")
        tryCompare(findChild(app, "addEntryDialog"), "visible", false, 15000)
        const card = findChild(findChild(page, "tabContent0"), "dateCard_" + today)
        mouseClick(findChild(card, "saveButton"))
        tryCompare(findChild(app, "loaderPopup"), "visible", true, 5000)
        tryCompare(findChild(app, "loaderPopup"), "visible", false, 5000)
        const stack = findChild(app, "rootStack")
        tryVerify(() => stack.currentItem && stack.currentItem.objectName === "pdfPreviewPage", 15000)
        verify(stack.currentItem.preview.fileName.endsWith(".pdf"))
        stack.currentItem.close()
        tryVerify(() => stack.currentItem === page, 5000)
    }

    // A receipt that cannot be laid out (one name longer than a page) says why in the message bar.
    function test_aReceiptThatCannotBeMadeSaysWhy() {
        freshApp()
        const today = screen.todayKey()
        add("W".repeat(6000), "1")
        tryCompare(findChild(app, "addEntryDialog"), "visible", false, 15000)
        // The card of so long a name runs far below the window: start its receipt directly.
        screen.startDailyReceipt(today)
        const bar = findChild(app, "messageBar")
        tryVerify(() => bar.text.startsWith("Could not generate the PDF: "), 15000,
                  bar.text + " / " + findChild(app, "rootStack").currentItem.objectName)
        verify(bar.text.includes("taller than a page"), bar.text)
        compare(findChild(app, "rootStack").currentItem, page)
    }

    function test_aSelectedDateHidesTheFloatingButtonAndTheBottomBar() {
        freshApp()
        add("Tea", "10")
        tryCompare(findChild(app, "addEntryDialog"), "visible", false, 15000)
        verify(findChild(page, "floatingButton").visible)
        screen.selectDate(dayKey(-1))
        compare(screen.tabs[0].header, "Selected Date: " + dayKey(-1))
        compare(screen.tabs[0].keys, [])
        verify(findChild(page, "noDataLabel").visible)
        verify(!findChild(page, "floatingButton").visible)
        verify(!findChild(page, "bottomBar").visible)
        mouseClick(findChild(page, "viewAllButton"))
        verify(findChild(page, "floatingButton").visible)
    }

    function test_disabledNotificationsAreReported() {
        testData.reset(Qt.formatDate(new Date(), "yyyy-MM-dd"))
        testData.setNotificationsEnabled(false)
        openApp()
        const bar = findChild(app, "messageBar")
        tryCompare(bar, "text", "Notifications are disabled. You can enable them in Settings.", 5000)
        testData.setNotificationsEnabled(true)
    }

    // Both date pickers open at today by the injected clock, whatever is selected or typed.
    function test_datePickersOpenAtTodayWithinTheBounds() {
        testData.pinClock("2026-03-01T10:15:00")
        testData.reset("2026-03-01")
        openApp()
        screen.selectDate("2026-02-10")
        page.openDateSearch()
        const search = findChild(app, "searchDatePicker")
        tryCompare(search, "opened", true, 15000)
        compare(search.currentKey, "2026-03-01")
        compare(findChild(search, "monthTitle").text, "March 2026")
        verify(dayCell(search, "2026-03-01").isToday)
        verify(!dayCell(search, "2026-03-02").enabledDay)
        keyClick(Qt.Key_Right) // tomorrow is past the last date
        keyClick(Qt.Key_PageDown)
        compare(search.currentKey, "2026-03-01")
        compare(findChild(search, "monthTitle").text, "March 2026")
        keyClick(Qt.Key_Left)
        compare(search.currentKey, "2026-02-28")
        compare(findChild(search, "monthTitle").text, "February 2026")
        verify(!dayCell(search, "2026-02-28").isToday)
        keyClick(Qt.Key_Return)
        tryCompare(search, "visible", false, 15000)
        compare(screen.selectedDateKey, "2026-02-28")

        page.openAddDialog()
        const dialog = findChild(app, "addEntryDialog")
        tryCompare(dialog, "opened", true, 15000)
        const dateField = findChild(dialog, "dateField")
        compare(dateField.text, "2026-03-01")
        dateField.text = "2026-01-05"
        dateField.forceActiveFocus()
        keyClick(Qt.Key_Space)
        const picker = findChild(app, "datePicker")
        tryCompare(picker, "opened", true, 15000)
        compare(picker.currentKey, "2026-03-01")
        keyClick(Qt.Key_Escape)
        tryCompare(picker, "visible", false, 15000)
        compare(dateField.text, "2026-01-05")
        verify(dialog.opened)
    }

    // Chile's 2026-09-06 has no midnight: the day keys still step over it one by one, and the time
    // picker starts at the injected clock.
    function test_pickersOnADayWithoutMidnight() {
        testData.setZone("America/Santiago")
        testData.pinClock("2026-09-06T19:05:00")
        testData.reset("2026-09-06")
        openApp()
        page.openDateSearch()
        const search = findChild(app, "searchDatePicker")
        tryCompare(search, "opened", true, 15000)
        compare(search.currentKey, "2026-09-06")
        verify(dayCell(search, "2026-09-06").isToday)
        const steps = [[Qt.Key_Left, "2026-09-05"], [Qt.Key_Right, "2026-09-06"],
                       [Qt.Key_Up, "2026-08-30"], [Qt.Key_Down, "2026-09-06"]]
        for (const [key, expected] of steps) {
            keyClick(key)
            compare(search.currentKey, expected)
        }
        search.reject()
        tryCompare(search, "visible", false, 15000)

        page.openAddDialog()
        const dialog = findChild(app, "addEntryDialog")
        tryCompare(dialog, "opened", true, 15000)
        const timeField = findChild(dialog, "timeField")
        compare(timeField.text, "07:05 PM")
        timeField.forceActiveFocus()
        keyClick(Qt.Key_Space)
        const picker = findChild(app, "timePicker")
        tryCompare(picker, "opened", true, 15000)
        compare(findChild(picker, "hourSpin").value, 7)
        compare(findChild(picker, "minuteSpin").value, 5)
        verify(findChild(picker, "pmSwitch").checked)
        findChild(picker, "hourSpin").value = 12
        findChild(picker, "minuteSpin").value = 0
        findChild(picker, "pmSwitch").checked = false
        picker.accept()
        tryCompare(picker, "visible", false, 15000)
        compare(timeField.text, "12:00 AM")
    }
}
