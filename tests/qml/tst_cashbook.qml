import QtQuick
import QtQuick.Controls
import QtTest
import Tallovan

TestCase {
    id: testCase
    name: "CashBook"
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
        testData.pinClock("2025-03-07T14:05:00")
    }

    function cleanup() {
        testData.pinClock("")
    }

    // The app with the cash book opened by its shortcut from the main screen.
    function openCashBook(fileContent) {
        testData.reset("2025-03-07")
        testData.writeCashbookFile(fileContent || "")
        app = createTemporaryObject(appComponent, testCase)
        const main = findChild(app, "tallovanPage")
        tryCompare(main.screen, "isLoading", false, 5000)
        keyClick(Qt.Key_C, Qt.ControlModifier | Qt.ShiftModifier)
        tryVerify(() => findChild(app, "creditDebitPage") !== null, 5000)
        page = findChild(app, "creditDebitPage")
        screen = page.screen
        tryCompare(findChild(app, "rootStack"), "busy", false, 5000)
        tryCompare(screen, "isLoading", false, 5000)
    }

    function stored(date, amount, type, remark) {
        return {"date": date, "remark": remark, "amount": amount, "type": type}
    }
    function fileWith(entries) {
        return JSON.stringify({"entries": entries})
    }

    // Texts of the drawn items called `name` under `root`, top to bottom.
    function drawn(root, name) {
        const out = []
        const walk = (item) => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === name && child.visible)
                    out.push(child.text !== undefined ? child.text : child.name)
                walk(child)
            }
        }
        walk(root)
        return out
    }
    // The visual descendant called `name` (delegates of a Repeater are out of findChild's reach).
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
    function list() {
        return findChild(page, "transactionList")
    }
    // The cards' texts as drawn, in list order.
    function cards(role) {
        const view = list()
        if (!view.visible)
            return []
        const out = []
        for (let i = 0; i < view.count; ++i) {
            const delegate = view.itemAtIndex(i)
            out.push(delegate ? drawn(delegate, role)[0] : "(not drawn)")
        }
        return out
    }
    function summary() {
        return [findChild(page, "totalCredit").text, findChild(page, "totalDebit").text,
                findChild(page, "balance").text]
    }
    function text(name) {
        return findChild(page, name).text
    }

    function addCash(buttonName, amount, remark) {
        const dialog = findChild(app, "cashDialog")
        if (!dialog.visible) {
            mouseClick(findChild(page, buttonName))
            tryCompare(dialog, "opened", true, 5000)
        }
        findChild(dialog, "amountField").text = amount
        findChild(dialog, "remarkField").text = remark
        mouseClick(findChild(dialog, "saveEntryButton"))
        return dialog
    }

    function test_firstOpenIsEmptyAndAllViewHidesArrows() {
        openCashBook()
        compare(summary(), ["0", "0", "0"])
        compare(text("periodLabel"), "March 2025")
        compare(text("emptyTitle"), "No transactions yet")
        compare(text("emptySubtitle"), "No records for this period")
        verify(findChild(page, "prevButton").visible)
        keyClick(Qt.Key_3, Qt.ControlModifier)
        compare(text("periodLabel"), "All Transactions")
        verify(!findChild(page, "prevButton").visible)
        verify(!findChild(page, "nextButton").visible)
        compare(text("emptySubtitle"), "Track your cash flow here")
    }

    function test_cashInOutRefusedAmountsAndTotals() {
        openCashBook()
        let dialog = addCash("cashInButton", "", "")
        verify(dialog.opened) // an empty amount does nothing
        compare(drawn(dialog.contentItem.parent, "dialogTitleText"), ["Cash IN"])
        compare(findChild(dialog, "amountError").text, "Enter an amount")
        const refusals = {"0": "Enter an amount above 0", "-5": "Enter an amount above 0",
                          "abc": "Enter the amount as a number, such as 250 or 12.50",
                          "inf": "Enter the amount as a number, such as 250 or 12.50",
                          "1e308": "The amount can be at most 1,000,000,000,000"}
        for (const refused in refusals) {
            addCash("cashInButton", refused, "Salary")
            verify(dialog.opened, refused)
            compare(findChild(dialog, "amountField").text, refused)
            compare(findChild(dialog, "amountError").text, refusals[refused])
        }
        mouseClick(findChild(dialog, "cancelCashButton"))
        tryCompare(dialog, "visible", false, 5000)
        compare(cards("remark"), [])

        dialog = addCash("cashInButton", "1250", "Salary")
        tryCompare(dialog, "visible", false, 5000)
        tryVerify(() => cards("amountText").join() === "+ Rs. 1,250", 5000)
        compare(summary(), ["1,250", "0", "1,250"])

        dialog = addCash("cashOutButton", "1750", "")
        compare(drawn(dialog.contentItem.parent, "dialogTitleText"), ["Cash OUT"])
        tryCompare(dialog, "visible", false, 5000)
        tryVerify(() => cards("remark").join() === "Cash Out,Salary", 5000)
        compare(cards("amountText"), ["- Rs. 1,750", "+ Rs. 1,250"])
        compare(cards("badgeIcon"), ["arrow_upward", "arrow_downward"])
        compare(cards("dateText"), ["07 Mar 2025, 02:05 PM", "07 Mar 2025, 02:05 PM"])
        compare(summary(), ["1,250", "1,750", "-500"])
        tryVerify(() => JSON.parse(testData.readCashbookFile()).entries.length === 2, 5000)
        compare(JSON.parse(testData.readCashbookFile()).entries[0].remark, "Cash Out")
    }

    function test_extremeAmountsFitTheirPlaces() {
        openCashBook(fileWith([stored("2025-03-05T10:00:00.000", 1e12, "credit", "big"),
                               stored("2025-03-05T11:00:00.000", 999999999999, "debit", "چائے"),
                               stored("2025-03-05T12:00:00.000", 1e308, "credit", "absurd")]))
        const bar = findChild(page, "messageBar")
        tryVerify(() => bar.visible && bar.text.indexOf("1 cash-book amount is too large to count") === 0, 5000,
                  bar.text)
        verify(bar.text.indexOf("1e+308") > 0, bar.text)
        compare(summary(), ["1,000,000,000,000", "999,999,999,999", "1"])
        compare(cards("amountText"), ["+ Rs. 1,000,000,000,000", "- Rs. 999,999,999,999", "+ Rs. 0"])
        // The right-to-left remark and its date read as one block.
        const urdu = list().itemAtIndex(1)
        compare(findChild(urdu, "dateText").horizontalAlignment, Text.AlignRight)
        for (const width of [400, 1000]) {
            app.width = width
            wait(50)
            for (const name of ["totalCredit", "totalDebit", "balance"]) {
                const figure = findChild(page, name)
                verify(figure.contentWidth <= figure.width + 0.5, name + " at " + width + ": " + figure.contentWidth
                       + " in " + figure.width)
            }
            const amount = findChild(list().itemAtIndex(0), "amountText")
            const bin = findChild(list().itemAtIndex(0), "deleteButton")
            verify(amount.contentWidth <= amount.width + 0.5)
            verify(bin.mapToItem(page, 0, 0).x + bin.width <= page.width, "the bin stays on the card")
            // The balance keeps its "=", on the row of the figures or, narrow, on its own.
            compare(findChild(page, width < 560 ? "narrowEqualsSign" : "equalsSign").visible, true, "= at " + width)
        }
    }

    function test_deleteAsksThenRemovesFromEveryView() {
        openCashBook(fileWith([stored("2025-03-05T10:00:00.000", 100, "credit", "twin"),
                               stored("2025-03-05T10:00:00.000", 100, "credit", "twin"),
                               stored("2024-01-01T10:00:00.000", 40, "debit", "old")]))
        compare(cards("remark"), ["twin", "twin"])
        const dialog = findChild(app, "deleteTransactionDialog")
        mouseClick(findChild(list().itemAtIndex(1), "deleteButton"))
        tryCompare(dialog, "opened", true, 5000)
        compare(drawn(dialog.contentItem.parent, "dialogTitleText"), ["Delete Entry?"])
        compare(findChild(dialog, "confirmText").text,
                "Are you sure you want to delete this transaction? This action cannot be undone.")
        compare(findChild(dialog.header, "dialogTitleText").color, AppPalette.onBrand)
        compare(dialog.header.color, AppPalette.debitFill) // a red band
        keyClick(Qt.Key_Return) // Return never deletes
        tryCompare(dialog, "visible", false, 5000)
        compare(cards("remark"), ["twin", "twin"])
        // A tap outside closes it like Cancel.
        mouseClick(findChild(list().itemAtIndex(1), "deleteButton"))
        tryCompare(dialog, "opened", true, 5000)
        mouseClick(app.contentItem, 5, 5)
        tryCompare(dialog, "visible", false, 5000)
        compare(cards("remark"), ["twin", "twin"])

        list().forceActiveFocus()
        list().currentIndex = 0
        keyClick(Qt.Key_Delete)
        tryCompare(dialog, "opened", true, 5000)
        mouseClick(findChild(dialog, "confirmDeleteButton"))
        tryCompare(dialog, "visible", false, 5000)
        tryVerify(() => cards("remark").join() === "twin", 5000)
        compare(summary(), ["100", "0", "100"])
        keyClick(Qt.Key_3, Qt.ControlModifier)
        tryVerify(() => cards("remark").join() === "twin,old", 5000)
        tryVerify(() => JSON.parse(testData.readCashbookFile()).entries.length === 2, 5000)
    }

    // A payment recorded on its day, changed afterwards, and the balance after each card.
    function test_datedEntryEditAndRunningBalance() {
        openCashBook(fileWith([stored("2025-03-07T09:00:00.000", 1000, "credit", "salary"),
                               stored("2025-03-02T09:00:00.000", 200, "debit", "rent")]))
        const dialog = findChild(app, "cashDialog")
        mouseClick(findChild(page, "cashOutButton"))
        tryCompare(dialog, "opened", true, 5000)
        compare(findChild(dialog, "cashDateField").text, "2025-03-07")
        compare(findChild(dialog, "cashTimeField").text, "02:05 PM")
        findChild(dialog, "amountField").text = "30"
        findChild(dialog, "remarkField").text = "tea"
        const picker = findChild(dialog, "datePicker")
        mouseClick(findChild(dialog, "cashDateField"))
        tryCompare(picker, "opened", true, 5000)
        keyClick(Qt.Key_Left)
        keyClick(Qt.Key_Left)
        keyClick(Qt.Key_Return)
        tryCompare(picker, "visible", false, 5000)
        compare(findChild(dialog, "cashDateField").text, "2025-03-05")
        mouseClick(findChild(dialog, "saveEntryButton"))
        tryCompare(dialog, "visible", false, 5000)
        tryVerify(() => cards("remark").join() === "salary,tea,rent", 5000)
        compare(cards("dateText")[1], "05 Mar 2025, 02:05 PM")
        compare(cards("balanceText").filter(t => t !== undefined), []) // hidden until chosen

        const viewPicker = findChild(app, "viewPicker")
        mouseClick(findChild(page, "periodChip"))
        tryCompare(viewPicker, "opened", true, 5000)
        mouseClick(visualChild(viewPicker.contentItem, "runningBalanceSwitch"))
        keyClick(Qt.Key_Escape)
        tryCompare(viewPicker, "visible", false, 5000)
        tryVerify(() => cards("balanceText").join() === "Balance Rs. 770,Balance -Rs. 230,Balance -Rs. 200", 5000)

        // The rent's date moved after the salary: the list and the balances follow.
        mouseClick(visualChild(list().itemAtIndex(2), "editButton"))
        tryCompare(dialog, "opened", true, 5000)
        compare(drawn(dialog.contentItem.parent, "dialogTitleText"), ["Edit Cash OUT"])
        compare(findChild(dialog, "amountField").text, "200")
        compare(findChild(dialog, "remarkField").text, "rent")
        mouseClick(findChild(dialog, "cashDateField"))
        tryCompare(picker, "opened", true, 5000)
        for (let i = 0; i < 5; ++i)
            keyClick(Qt.Key_Right)
        keyClick(Qt.Key_Return)
        tryCompare(picker, "visible", false, 5000)
        findChild(dialog, "amountField").text = "250"
        mouseClick(findChild(dialog, "saveEntryButton"))
        tryCompare(dialog, "visible", false, 5000)
        tryVerify(() => cards("remark").join() === "rent,salary,tea", 5000)
        compare(cards("amountText")[0], "- Rs. 250")
        compare(cards("balanceText"), ["Balance Rs. 720", "Balance Rs. 970", "Balance -Rs. 30"])
        tryVerify(() => JSON.parse(testData.readCashbookFile()).entries[0].date === "2025-03-07T09:00:00.000", 5000)
    }

    function test_viewPickerAndPeriodSteps() {
        openCashBook(fileWith([stored("2026-01-02T10:00:00.000", 5, "credit", "next year"),
                               stored("2025-12-31T23:59:00.000", 7, "debit", "new year's eve"),
                               stored("2025-03-01T00:00:00.000", 3, "credit", "march")]))
        const picker = findChild(app, "viewPicker")
        mouseClick(findChild(page, "periodChip"))
        tryCompare(picker, "opened", true, 5000)
        compare(drawn(picker.contentItem.parent, "optionText"), ["Monthly", "Yearly", "All Transactions"])
        compare(drawn(visualChild(picker.contentItem, "viewOption0"), "checkMark"), ["check"])
        compare(drawn(visualChild(picker.contentItem, "viewOption1"), "checkMark"), [])
        mouseClick(visualChild(picker.contentItem, "viewOption1"))
        tryCompare(picker, "visible", false, 5000)
        compare(text("periodLabel"), "2025")
        tryVerify(() => cards("remark").join() === "new year's eve,march", 5000)

        mouseClick(findChild(page, "nextButton"))
        compare(text("periodLabel"), "2026")
        tryVerify(() => cards("remark").join() === "next year", 5000)

        keyClick(Qt.Key_1, Qt.ControlModifier) // monthly, on the first day of March 2026
        compare(text("periodLabel"), "March 2026")
        for (let i = 0; i < 3; ++i)
            keyClick(Qt.Key_PageUp)
        compare(text("periodLabel"), "December 2025")
        tryVerify(() => cards("remark").join() === "new year's eve", 5000)
        keyClick(Qt.Key_Right, Qt.AltModifier)
        compare(text("periodLabel"), "January 2026")
        compare(summary(), ["5", "0", "5"])
        keyClick(Qt.Key_PageDown)
        keyClick(Qt.Key_PageDown)
        compare(text("periodLabel"), "March 2026")
        compare(summary(), ["0", "0", "0"])
        compare(text("emptySubtitle"), "No records for this period")

        // Tapping outside the sheet closes it without a change.
        mouseClick(findChild(page, "periodChip"))
        tryCompare(picker, "opened", true, 5000)
        mouseClick(app, 5, 5)
        tryCompare(picker, "visible", false, 5000)
        compare(text("periodLabel"), "March 2026")
    }

    function test_statementOpensThePreviewOrSaysThereIsNothing() {
        openCashBook(fileWith([stored("2025-03-05T10:00:00.000", 1500, "credit", "Cash In")]))
        const stack = findChild(app, "rootStack")
        keyClick(Qt.Key_PageDown)
        mouseClick(findChild(page, "statementButton"))
        tryCompare(findChild(page, "messageBarText"), "text", "No transactions to export", 5000)
        compare(stack.depth, 2)
        keyClick(Qt.Key_PageUp)
        keyClick(Qt.Key_P, Qt.ControlModifier)
        tryCompare(stack, "depth", 3, 10000)
        tryCompare(stack, "busy", false, 5000)
        compare(stack.currentItem.preview.fileName, "Cashbook_Statement_Mar_2025.pdf")
    }

    function test_failedLoadRefusesChangesAndKeepsTheFile() {
        const damaged = "{\"entries\": [{\"amount\": 5,"
        openCashBook(damaged)
        const bar = findChild(page, "messageBar")
        tryCompare(bar, "opened", true, 5000)
        verify(findChild(bar, "messageBarText").text.startsWith("The cash book could not be read: "))
        verify(findChild(bar, "messageBarDismiss").visible)
        verify(!findChild(page, "cashInButton").enabled)
        verify(!findChild(page, "cashOutButton").enabled)
        keyClick(Qt.Key_I, Qt.ControlModifier)
        wait(200)
        verify(!findChild(app, "cashDialog").visible)
        compare(testData.readCashbookFile(), damaged)
        mouseClick(findChild(bar, "messageBarDismiss"))
        tryCompare(bar, "visible", false, 5000)
    }

    function test_escapeClosesTheScreen() {
        openCashBook()
        const stack = findChild(app, "rootStack")
        keyClick(Qt.Key_Escape)
        tryCompare(stack, "depth", 1, 5000)
    }
}
