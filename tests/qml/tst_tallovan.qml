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
}
