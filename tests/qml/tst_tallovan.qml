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

    // As the application starts: the screens built once the services have started.
    Component {
        id: startedAppComponent
        MyApp {
            screensDeferred: true
        }
    }

    SignalSpy {
        id: rowsInserted
        signalName: "rowsInserted"
    }

    SignalSpy {
        id: modelReset
        signalName: "modelReset"
    }

    property var app
    property var page
    property var screen

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        rowsInserted.target = null
        modelReset.target = null
        testData.pinClock("")
        testData.setZone("")
        testData.setWaitScale(0) // the tests' own factor again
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

    // Texts of the drawn items called `name` under `root`, top to bottom (a list view keeps its
    // rows in creation order among its children, so the order comes from where they are drawn).
    function drawn(root, name) {
        const found = []
        const walk = (item) => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === name && child.visible)
                    found.push({ y: child.mapToItem(root, 0, 0).y, text: child.text })
                walk(child)
            }
        }
        walk(root)
        found.sort((a, b) => a.y - b.y)
        return found.map(f => f.text)
    }

    function drawnCard(key, tab) {
        return findChild(findChild(page, "tabContent" + (tab || 0)), "dateCard_" + key)
    }

    // The item names a date's drawn card shows on the All tab.
    function names(key) {
        return drawn(drawnCard(key), "itemName")
    }

    // The dates whose cards a tab draws, top to bottom.
    function shownDates(tab) {
        const list = findChild(findChild(page, "tabContent" + tab), "dateList")
        if (!list.visible)
            return []
        const keys = []
        for (let i = 0; i < list.count; ++i) {
            const delegate = list.itemAtIndex(i)
            keys.push(delegate ? delegate.children[0].dateKey : "(not drawn)")
        }
        return keys
    }

    // The view lays out changed rows at its next polish: wait for the drawn cards.
    function expectDates(tab, keys) {
        tryVerify(() => shownDates(tab).join() === keys.join(), 5000,
                  "tab " + tab + " draws " + shownDates(tab).join() + ", not " + keys.join())
    }

    function test_addDialogValidatesThenAddsNewestFirst() {
        freshApp()
        const today = PickerLogic.todayKey()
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
        compare(findChild(drawnCard(today), "dayTotal").text, "25")
        compare(findChild(drawnCard(today), "cardCount").text, "2 items")
        compare(findChild(page, "grandTotal").text, "25")
        verify(testData.entryFileExists(today))

        // A new, older date takes its place by date: one row inserted, the list never reset.
        rowsInserted.target = screen.allCards
        modelReset.target = screen.allCards
        add("Fuel", "300", dayKey(-3))
        tryCompare(dialog, "visible", false, 15000)
        add("Milk", "30", dayKey(-1))
        tryCompare(dialog, "visible", false, 15000)
        expectDates(0, [today, dayKey(-1), dayKey(-3)])
        compare(rowsInserted.count, 2)
        compare(modelReset.count, 0)
        compare(names(dayKey(-3)), ["Fuel"])
        compare(findChild(drawnCard(dayKey(-3)), "dayTotal").text, "300")
    }

    // The budget set in the drawer draws the Monthly tab's bar, which follows each added item and
    // goes with "Off".
    function test_theMonthlyBudgetBarFollowsTheBudgetAndEachAddedItem() {
        freshApp()
        findChild(page, "tabBar").currentIndex = 2
        tryCompare(screen, "selectedTabIndex", 2)
        const bar = findChild(findChild(page, "tabContent2"), "monthlyBudgetBar")
        const barText = findChild(bar, "budgetText")
        verify(!bar.visible)

        const drawer = findChild(app, "drawer")
        const openBudgetDialog = () => {
            keyClick(Qt.Key_F10)
            tryCompare(drawer, "opened", true, 3000)
            mouseClick(findChild(drawer, "monthlyBudgetEntry"))
            const dialog = findChild(app, "monthlyBudgetDialog")
            tryCompare(dialog, "opened", true, 5000)
            return dialog
        }
        let dialog = openBudgetDialog()
        const field = findChild(dialog, "budgetField")
        verify(field.activeFocus)
        field.text = "1,000"
        keyClick(Qt.Key_Return)
        compare(findChild(dialog, "budgetError").text, "Enter the budget in whole rupees")
        verify(dialog.opened)
        verify(!findChild(dialog, "budgetOffButton").visible)
        field.text = "1000"
        keyClick(Qt.Key_Return)
        tryCompare(dialog, "visible", false, 5000)
        tryCompare(barText, "text", "Spent 0 · 0 % of 1,000")
        verify(bar.visible)

        add("Rent", "640")
        tryCompare(findChild(app, "addEntryDialog"), "visible", false, 15000)
        tryCompare(barText, "text", "Spent 640 · 64 % of 1,000")
        compare(bar.Accessible.name, "Spent 640 · 64 % of 1,000")
        compare(findChild(bar, "budgetFill").color, AppPalette.accent)
        add("Fuel", "400")
        tryCompare(findChild(app, "addEntryDialog"), "visible", false, 15000)
        tryCompare(barText, "text", "Spent 1,040 · 104 % of 1,000")
        compare(findChild(bar, "budgetFill").color, AppPalette.error)
        compare(findChild(bar, "budgetFill").width, findChild(bar, "budgetTrack").width)

        dialog = openBudgetDialog()
        compare(findChild(drawer, "monthlyBudgetEntry").text, "Monthly budget: 1,000…")
        compare(field.text, "1000")
        mouseClick(findChild(dialog, "budgetOffButton"))
        tryCompare(dialog, "visible", false, 5000)
        tryCompare(bar, "visible", false)
        compare(findChild(drawer, "monthlyBudgetEntry").text, "Monthly budget…")
    }

    function test_editKeepsThePlaceAndDeletingRenumbers() {
        freshApp()
        const today = PickerLogic.todayKey()
        for (const [n, p] of [["C", "3"], ["B", "2"], ["A", "1"]])
            add(n, p)
        tryCompare(findChild(app, "addEntryDialog"), "visible", false, 15000)

        page.openEditPage(today)
        const edit = findChild(app, "editItemsPage")
        tryVerify(() => edit.StackView.status === StackView.Active)
        verify(edit.editState._updateItem(1, "Butter", "20", "10:00 AM"))
        verify(!edit.editState._updateItem(0, "A", "1.5", "10:00 AM"))
        compare(drawn(edit, "rowName"), ["A", "Butter", "C"])

        edit.editState._deleteItem(1)
        compare(findChild(edit, "editCount").text, "2 items")
        // A list view lets go of a removed row's delegate at its next turn of the event loop.
        tryVerify(() => drawn(edit, "rowNumber").join() === "1,2", 2000, drawn(edit, "rowNumber").join())
        compare(drawn(edit, "rowName"), ["A", "C"])

        mouseClick(findChild(edit, "backButton"))
        tryVerify(() => findChild(app, "editItemsPage") === null)
        compare(names(today), ["A", "C"])
        compare(findChild(drawnCard(today), "dayTotal").text, "4")
        compare(findChild(drawnCard(today), "cardCount").text, "2 items")
        compare(drawn(drawnCard(today, 1), "itemName"), ["A", "C"])
    }

    // A delete asks nothing; the bar's Undo and Ctrl+Z put the item back in its place, newest
    // delete first, and what stays deleted is saved as the page is left.
    function test_aDeleteOnTheEditPageCanBeUndone() {
        freshApp()
        const today = PickerLogic.todayKey()
        for (const [n, p] of [["C", "3"], ["B", "2"], ["A", "1"]])
            add(n, p)
        tryCompare(findChild(app, "addEntryDialog"), "visible", false, 15000)
        page.openEditPage(today)
        const edit = findChild(app, "editItemsPage")
        tryVerify(() => edit.StackView.status === StackView.Active)
        const bar = findChild(edit, "undoBar")

        // The delete button of the i-th drawn row, from the top.
        const deleteRow = (i) => {
            const buttons = []
            const walk = (item) => {
                for (let k = 0; k < item.children.length; ++k) {
                    const child = item.children[k]
                    if (child.objectName === "deleteItemButton" && child.visible)
                        buttons.push(child)
                    walk(child)
                }
            }
            walk(edit)
            buttons.sort((a, b) => a.mapToItem(edit, 0, 0).y - b.mapToItem(edit, 0, 0).y)
            mouseClick(buttons[i])
        }
        deleteRow(1)
        tryVerify(() => drawn(edit, "rowName").join() === "A,C", 2000, drawn(edit, "rowName").join())
        tryCompare(bar, "opened", true)
        compare(findChild(bar, "messageBarText").text, "Deleted \u201cB\u201d")
        mouseClick(findChild(bar, "messageBarAction"))
        tryVerify(() => drawn(edit, "rowName").join() === "A,B,C", 2000, drawn(edit, "rowName").join())
        tryCompare(bar, "visible", false)
        verify(!edit.editState.canUndo)

        deleteRow(0)
        tryVerify(() => drawn(edit, "rowName").join() === "B,C", 2000)
        deleteRow(1)
        tryVerify(() => drawn(edit, "rowName").join() === "B", 2000)
        tryCompare(findChild(bar, "messageBarText"), "text", "Deleted \u201cC\u201d") // one bar, the newest
        edit.forceActiveFocus()
        keySequence(StandardKey.Undo)
        tryVerify(() => drawn(edit, "rowName").join() === "B,C", 2000, drawn(edit, "rowName").join())
        compare(findChild(edit, "editCount").text, "2 items")

        mouseClick(findChild(edit, "backButton"))
        const saved = testData.readEntryFile(today + ".json")
        verify(saved.indexOf("\"B\"") >= 0 && saved.indexOf("\"C\"") >= 0 && saved.indexOf("\"A\"") < 0, saved)
        tryVerify(() => findChild(app, "editItemsPage") === null)
        compare(names(today), ["B", "C"])
    }

    // The edit dialog refuses an amount beyond what a sum can hold, as the add dialog does, and
    // says why; the limit itself is taken. Driven by keys from the row's edit button.
    function test_theEditDialogRefusesAnAmountBeyondTheLimit() {
        freshApp()
        const today = PickerLogic.todayKey()
        add("Tea", "150")
        tryCompare(findChild(app, "addEntryDialog"), "visible", false, 15000)
        page.openEditPage(today)
        const edit = findChild(app, "editItemsPage")
        tryVerify(() => edit.StackView.status === StackView.Active)
        mouseClick(findChild(edit, "editItemButton"))
        const dialog = findChild(edit, "editItemDialog")
        tryCompare(dialog, "opened", true)
        const price = findChild(dialog, "editPriceField")
        const error = findChild(dialog, "editPriceError")
        price.text = "10000000000000"
        price.forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(error.text, "The amount can be at most 1,000,000,000,000")
        verify(error.visible)
        verify(dialog.opened)
        compare(drawn(edit, "rowName"), ["Tea"])
        compare(edit.editState.itemAt(0).price, "150")
        // Cancelled and opened again: the item's own price, without the last refusal's reason.
        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "visible", false, 5000)
        mouseClick(findChild(edit, "editItemButton"))
        tryCompare(dialog, "opened", true)
        compare(price.text, "150")
        verify(!error.visible)

        price.text = "1000000000000"
        price.forceActiveFocus()
        keyClick(Qt.Key_Return)
        tryCompare(dialog, "visible", false, 5000)
        compare(edit.editState.priceError, "")
        compare(edit.editState.itemAt(0).price, "1000000000000")
    }

    // The card drawn on the main screen follows every change made on the edit page.
    function test_theDrawnCardFollowsTheEditPage() {
        freshApp()
        const today = PickerLogic.todayKey()
        add("Tea", "150")
        tryCompare(findChild(app, "addEntryDialog"), "visible", false, 15000)
        compare(findChild(drawnCard(today), "itemPrice").text, "150")

        page.openEditPage(today)
        let edit = findChild(app, "editItemsPage")
        tryVerify(() => edit.StackView.status === StackView.Active)
        verify(edit.editState._updateItem(0, "Tea", "999", "10:00 AM"))
        mouseClick(findChild(edit, "backButton"))
        // Written as the page is left, not after its closing transition.
        verify(testData.readEntryFile(today + ".json").indexOf("999") >= 0)
        tryVerify(() => findChild(app, "editItemsPage") === null)
        compare(drawn(drawnCard(today), "itemPrice"), ["999"])
        compare(findChild(drawnCard(today), "dayTotal").text, "999")
        compare(findChild(page, "grandTotal").text, "999")
        tryVerify(() => testData.readEntryFile(today + ".json").indexOf("999") >= 0, 5000)

        // The date's last item deleted: the card stays, empty.
        page.openEditPage(today)
        edit = findChild(app, "editItemsPage")
        tryVerify(() => edit.StackView.status === StackView.Active)
        edit.editState._deleteItem(0)
        verify(findChild(edit, "noItemsPanel").visible)
        mouseClick(findChild(edit, "backButton"))
        tryVerify(() => findChild(app, "editItemsPage") === null)
        compare(findChild(drawnCard(today), "cardCount").text, "0 items")
        compare(names(today), [])
        findChild(page, "tabBar").currentIndex = 1
        tryCompare(screen, "selectedTabIndex", 1)
        compare(findChild(drawnCard(today, 1), "cardCount").text, "0 items")
        compare(drawn(drawnCard(today, 1), "itemName"), [])
        compare(findChild(page, "grandTotal").text, "0")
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
        expectDates(0, [])
        verify(findChild(findChild(page, "tabContent0"), "welcomePanel").visible)
        verify(!testData.entryFileExists(key))
        compare(findChild(page, "grandTotal").text, "0")
    }

    function test_weeklyViewAllAndTheSaveButton() {
        freshApp()
        const today = PickerLogic.todayKey()
        add("Tea", "10")
        tryCompare(findChild(app, "addEntryDialog"), "visible", false, 15000)
        // A date a month back opens its own week option.
        add("Old", "5", dayKey(-35))
        tryCompare(findChild(app, "addEntryDialog"), "visible", false, 15000)

        findChild(page, "tabBar").currentIndex = 1
        tryCompare(screen, "selectedTabIndex", 1)
        const weeks = screen.weekOptions
        screen.selectWeek(weeks[weeks.length - 1].value)
        expectDates(1, [dayKey(-35)])
        compare(findChild(page, "weekBox").displayText, "Select Week")
        mouseClick(findChild(page, "viewAllButton"))
        expectDates(1, [today])
        verify(drawn(findChild(page, "tabContent1"), "headerLine")[0].startsWith("Selected Week: "))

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
        const today = PickerLogic.todayKey()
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
        const today = PickerLogic.todayKey()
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
        const today = PickerLogic.todayKey()
        add("W".repeat(6000), "1")
        tryCompare(findChild(app, "addEntryDialog"), "visible", false, 15000)
        // The card of so long a name runs far below the window: start its receipt directly.
        screen.startDailyReceipt(today)
        const bar = findChild(app, "messageBar")
        tryVerify(() => bar.text.startsWith("The PDF could not be made: "), 15000,
                  bar.text + " / " + findChild(app, "rootStack").currentItem.objectName)
        verify(bar.text.includes("too long to fit on a page"), bar.text)
        // A warning, in the palette's warning colours.
        verify(bar.warning)
        compare(bar.background.color, AppPalette.warning)
        compare(findChild(app, "rootStack").currentItem, page)
    }

    function test_aSelectedDateHidesTheFloatingButtonAndTheBottomBar() {
        freshApp()
        add("Tea", "10")
        tryCompare(findChild(app, "addEntryDialog"), "visible", false, 15000)
        verify(findChild(page, "floatingButton").visible)
        screen.selectDate(dayKey(-1))
        compare(findChild(findChild(page, "tabContent0"), "headerLine").text, "Selected Date: " + dayKey(-1))
        expectDates(0, [])
        verify(findChild(page, "noDataLabel").visible)
        verify(!findChild(page, "floatingButton").visible)
        verify(!findChild(page, "bottomBar").visible)
        mouseClick(findChild(page, "viewAllButton"))
        verify(findChild(page, "floatingButton").visible)
    }

    // A second message waits for the first instead of replacing it; the first can be dismissed.
    function test_messagesWaitTheirTurn() {
        freshApp()
        const bar = findChild(app, "messageBar")
        screen.messageRequested("Could not read 1 record", 60000, false)
        screen.messageRequested("Notifications are off", 60000, true)
        tryCompare(bar, "opened", true, 5000)
        compare(findChild(bar, "messageBarText").text, "Could not read 1 record")
        mouseClick(findChild(bar, "messageBarDismiss"))
        tryCompare(findChild(bar, "messageBarText"), "text", "Notifications are off", 5000)
        tryCompare(bar, "opened", true, 5000)
        mouseClick(findChild(bar, "messageBarDismiss"))
        tryCompare(bar, "visible", false, 5000)
    }

    function test_disabledNotificationsAreReported() {
        testData.reset(Qt.formatDate(new Date(), "yyyy-MM-dd"))
        testData.setNotificationsEnabled(false)
        openApp()
        const bar = findChild(app, "messageBar")
        tryCompare(bar, "text", "Notifications are disabled. You can enable them in Settings.", 5000)
        testData.setNotificationsEnabled(true)
    }

    // The warning that records could not be read stays until dismissed; the notice that follows
    // it at start-up waits its turn instead of replacing it.
    function test_aLoadWarningOutlastsTheNoticesAfterIt() {
        testData.reset(Qt.formatDate(new Date(), "yyyy-MM-dd"))
        testData.writeEntryFile("x.json", "{broken")
        testData.setNotificationsEnabled(false)
        openApp()
        const bar = findChild(app, "messageBar")
        const warning = "Could not read 1 record: entries/x.json — it is kept unchanged"
        tryCompare(bar, "opened", true, 5000)
        compare(bar.text, warning)
        tryVerify(() => bar.queue.length === 1, 10000) // the notice has been asked for
        wait(AppWaits.ms(3500)) // longer than the notice's own time on screen
        compare(bar.text, warning)
        verify(bar.opened)
        mouseClick(findChild(bar, "messageBarDismiss"))
        tryCompare(bar, "text", "Notifications are disabled. You can enable them in Settings.", 5000)
        testData.setNotificationsEnabled(true)
    }

    // A file the store cannot read and one it cannot write back are named once and kept, and
    // neither stops the save of today.
    function test_oddFilesAreReportedAndTodayIsStillSaved() {
        testData.reset(Qt.formatDate(new Date(), "yyyy-MM-dd"))
        testData.writeEntryFile("x.json", "{broken")
        // A text price: the save would rewrite this record if it could.
        const con = '{"date": "CON", "items": [{"itemName": "Tea", "price": "5", "time": "08:00 AM"}]}'
        testData.writeEntryFile("CON.json", con)
        openApp()
        const bar = findChild(app, "messageBar")
        tryCompare(bar, "visible", true, 5000)
        compare(findChild(bar, "messageBarText").text,
                "Could not read 1 record: entries/x.json — it is kept unchanged\n"
                + "Cannot save 1 record under its name: entries/CON.json — it is kept unchanged")
        compare(names("CON"), ["Tea"])

        const today = PickerLogic.todayKey()
        add("Milk", "30")
        tryCompare(findChild(app, "addEntryDialog"), "visible", false, 15000)
        verify(testData.entryFileExists(today))
        verify(testData.readEntryFile(today + ".json").indexOf('"itemName": "Milk"') >= 0)
        compare(testData.readEntryFile("x.json"), "{broken")
        compare(testData.readEntryFile("CON.json"), con)
    }

    // A date whose file holds a price that is no whole number is kept aside: the other dates
    // load, one bar names it, and an entry for it is refused in the dialog, which keeps what was
    // typed; its file is never written over.
    function test_anUnreadableDateIsKeptAsideAndRefusesChanges() {
        testData.reset(Qt.formatDate(new Date(), "yyyy-MM-dd"))
        const today = PickerLogic.todayKey()
        const cases = [
            { prices: ["12.5"], bar: "Could not read 1 saved date: 11 Dec 2026 — it is kept unchanged" },
            { prices: ['"abc"', "null"],
              bar: "Could not read 2 saved dates: 11 Dec 2026, 12 Dec 2026 — they are kept unchanged" },
        ]
        for (const c of cases) {
            testData.reset(today)
            const texts = []
            for (let i = 0; i < c.prices.length; ++i) {
                const key = "2026-12-1" + (i + 1)
                texts.push('{"date": "' + key + '", "items": [{"itemName": "Tea", "price": ' + c.prices[i]
                           + ', "time": "08:00 AM"}]}')
                testData.writeEntryFile(key + ".json", texts[i])
            }
            testData.writeEntryFile("2026-12-01.json",
                                    '{"date": "2026-12-01", "items": [{"itemName": "Bus", "price": 20, "time": "09:00 AM"}]}')
            openApp()
            const bar = findChild(app, "messageBar")
            tryCompare(bar, "visible", true, 5000)
            compare(findChild(bar, "messageBarText").text, c.bar)
            compare(names("2026-12-01"), ["Bus"])
            verify(!drawnCard("2026-12-11"))

            const dialog = add("Milk", "30", "2026-12-11")
            tryVerify(() => findChild(dialog, "refusalText").text !== "", 5000)
            compare(findChild(dialog, "refusalText").text.indexOf("11 Dec 2026 cannot be changed: "), 0)
            verify(dialog.opened)
            compare(findChild(dialog, "nameField").text, "Milk")
            compare(findChild(dialog, "priceField").text, "30")
            for (let i = 0; i < c.prices.length; ++i)
                compare(testData.readEntryFile("2026-12-1" + (i + 1) + ".json"), texts[i])
            dialog.close()
            tryCompare(dialog, "visible", false, 5000)
            mouseClick(findChild(bar, "messageBarDismiss"))
            app.destroy()
        }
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

    // Deleting a date cannot be undone: Return and Escape cancel, only a click on "Delete All" deletes.
    function test_clearDataAsksWithCancelAsTheDefault() {
        freshApp()
        const key = dayKey(-2)
        add("Tea", "10", key)
        tryCompare(findChild(app, "addEntryDialog"), "visible", false, 15000)
        const card = findChild(page, "dateCard_" + key)
        const dialog = findChild(app, "deleteDialog")
        const answers = [() => keyClick(Qt.Key_Return),
                         () => { findChild(dialog, "confirmText").forceActiveFocus(); keyClick(Qt.Key_Enter) },
                         () => { findChild(dialog, "deleteAllButton").forceActiveFocus(); keyClick(Qt.Key_Return) },
                         () => keyClick(Qt.Key_Escape),
                         () => mouseClick(findChild(dialog, "cancelDeleteButton"))]
        for (const answer of answers) {
            mouseClick(findChild(card, "deleteButton"))
            tryCompare(dialog, "opened", true, 15000)
            answer()
            tryCompare(dialog, "visible", false, 15000)
            verify(testData.entryFileExists(key))
            expectDates(0, [key])
        }
        mouseClick(findChild(card, "deleteButton"))
        tryCompare(dialog, "opened", true, 15000)
        mouseClick(findChild(dialog, "deleteAllButton"))
        tryCompare(dialog, "visible", false, 15000)
        verify(!testData.entryFileExists(key))
    }

    // A searched date without items: its header line and the message stand at the top, as a list would.
    function test_aSearchedEmptyDateShowsItsLinesAtTheTop() {
        freshApp()
        add("Tea", "10")
        tryCompare(findChild(app, "addEntryDialog"), "visible", false, 15000)
        screen.selectDate(dayKey(-1))
        const tab = findChild(page, "tabContent0")
        const header = findChild(tab, "headerLine")
        const message = findChild(tab, "noDataLabel")
        compare(header.text, "Selected Date: " + dayKey(-1))
        compare(message.text, "No data added on this date.")
        verify(tab.height > 300)
        tryVerify(() => header.mapToItem(tab, 0, 0).y <= 16)
        const gap = message.mapToItem(tab, 0, 0).y - header.mapToItem(tab, 0, header.height).y
        verify(gap >= 0 && gap <= 48, "gap " + gap)
    }

    // In the narrowest window the week list shows its labels whole, inside the window.
    function test_theWeekListShowsWholeLabelsInANarrowWindow() {
        freshApp()
        for (const offset of [0, -9, -35, -70]) {
            add("Tea", "10", dayKey(offset))
            tryCompare(findChild(app, "addEntryDialog"), "visible", false, 15000)
        }
        app.width = 400
        findChild(page, "tabBar").currentIndex = 1
        tryCompare(screen, "selectedTabIndex", 1)
        const box = findChild(page, "weekBox")
        tryVerify(() => box.width > 0 && box.width < 200)
        mouseClick(box)
        tryCompare(box.popup, "opened", true, 15000)
        const list = box.popup.contentItem
        tryVerify(() => list.count === screen.weekOptions.length && list.count >= 4)
        for (let i = 0; i < list.count; ++i) {
            const label = list.itemAtIndex(i).contentItem
            compare(label.text, screen.weekOptions[i].label)
            verify(!label.truncated && label.implicitWidth <= label.width, label.text)
        }
        const left = box.popup.background.mapToItem(null, 0, 0).x
        verify(left >= 0 && left + box.popup.background.width <= app.width, "left " + left)
        box.popup.close()
    }

    // At start the drawer and the dialogs are made during the loading wait, so that the tabs'
    // first frame does not wait for them, or at once when one is asked for sooner.
    function test_theDrawerAndDialogsWaitUntilAskedFor() {
        testData.reset(dayKey(0))
        // What is made during the loading wait is seen within it: the whole second, even on a busy machine.
        testData.setWaitScale(1)
        const waiting = createTemporaryObject(startedAppComponent, testCase)
        waiting.buildScreens()
        const waitingPage = findChild(waiting, "tallovanPage")
        const waitingScreen = waitingPage.screen
        compare(findChild(waiting, "deleteDialog"), null)
        compare(findChild(waiting, "weekBox"), null)
        // Neither the load nor the tabs shown bring them: the start holds no drawer or dialog
        // that may never be opened.
        tryCompare(waitingScreen, "isLoading", false, 5000)
        compare(findChild(waiting, "drawer"), null)
        compare(findChild(waiting, "deleteDialog"), null)
        compare(findChild(waiting, "weekBox"), null)
        // The first one asked for brings them all.
        verify(waitingPage.parts().deleteDialog !== null)
        verify(findChild(waiting, "drawer") !== null)
        verify(findChild(waiting, "weekBox") !== null)
        verify(findChild(waiting, "monthBox") !== null)
        waiting.destroy()
        wait(0)

        const asking = createTemporaryObject(startedAppComponent, testCase)
        asking.buildScreens()
        const main = findChild(asking, "tallovanPage")
        compare(findChild(asking, "drawer"), null)
        // A tab other than All chosen before the load settles brings the drop-downs at once.
        compare(findChild(asking, "monthBox"), null)
        main.screen.selectedTabIndex = 2
        verify(findChild(asking, "monthBox") !== null)
        main.screen.selectedTabIndex = 0
        mouseClick(findChild(main, "drawerButton"))
        const drawer = findChild(asking, "drawer")
        verify(drawer !== null)
        tryCompare(drawer, "position", 1, 5000)
        keyClick(Qt.Key_Escape)
        tryCompare(drawer, "position", 0, 5000)
        tryCompare(main.screen, "isLoading", false, 5000)
    }

    // The first-run showcase asked for while the drawer is open waits until the drawer closes:
    // over it, the showcase would take the drawer's clicks unseen.
    function test_theShowcaseWaitsForAnOpenDrawer() {
        freshApp()
        const drawer = findChild(app, "drawer")
        mouseClick(findChild(page, "drawerButton"))
        tryCompare(drawer, "position", 1, 5000)
        screen.showcaseRequested()
        const showcase = findChild(app, "showcaseHost")
        verify(page.showcaseWaiting)
        verify(!showcase.visible)
        keyClick(Qt.Key_Escape)
        tryCompare(drawer, "visible", false, 5000)
        tryCompare(showcase, "opened", true, 5000)
        keyClick(Qt.Key_Escape)
        tryCompare(showcase, "visible", false, 5000)
    }
}
