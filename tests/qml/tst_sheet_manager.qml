import QtQuick
import QtQuick.Controls
import QtTest
import Tallovan

TestCase {
    id: testCase
    name: "SheetManager"
    when: windowShown
    width: 900
    height: 700

    Component {
        id: hostComponent
        ApplicationWindow {
            property alias stack: stack
            width: 900
            height: 700
            visible: true
            StackView {
                id: stack
                anchors.fill: parent
                initialItem: SheetManager {}
            }
        }
    }

    property var host
    property var page
    property var screen

    function init() {
        failOnWarning(/.?/)
        testData.resetSheets()
        testData.setReceiptWaitMs(-1)
    }

    function cleanup() {
        testData.pinClock("")
    }

    function openScreen() {
        host = createTemporaryObject(hostComponent, testCase)
        page = findChild(host, "sheetManagerPage")
        screen = page.screen
        tryCompare(screen, "isLoading", false, 5000)
    }

    // The texts of a column as the table draws them, row by row.
    function column(name) {
        const list = findChild(page, "sheetRows")
        const out = []
        for (let i = 0; i < list.count; ++i) {
            const row = list.itemAtIndex(i)
            out.push(row ? findChild(row, name).text : "(not drawn)")
        }
        return out
    }
    function rowItem(i) {
        return findChild(page, "sheetRows").itemAtIndex(i)
    }
    function tabs() {
        const list = findChild(page, "sheetTabs")
        const out = []
        for (let i = 0; i < list.count; ++i) {
            const tab = list.itemAtIndex(i)
            out.push(tab ? (tab.selected ? "[" + tab.name + "]" : tab.name) : "(not drawn)")
        }
        return out
    }
    function expectRows(names) {
        tryVerify(() => column("rowName").join() === names.join(), 3000,
                  "drawn " + column("rowName").join() + ", not " + names.join())
    }
    function expectTabs(names) {
        tryVerify(() => tabs().join() === names.join(), 3000, "drawn " + tabs().join() + ", not " + names.join())
    }
    function clickIn(row, name) {
        const button = findChild(rowItem(row), name)
        mouseClick(button.children[0])
    }
    function addItem(name, price) {
        mouseClick(findChild(page, "addItemFab"))
        const dialog = findChild(page, "sheetItemDialog")
        tryCompare(dialog, "opened", true)
        findChild(dialog, "itemNameField").text = name
        findChild(dialog, "itemPriceField").text = price
        mouseClick(findChild(dialog, "confirmItemButton"))
        tryCompare(dialog, "visible", false)
    }
    function nameDialog(opener, text) {
        mouseClick(findChild(page, opener))
        const dialog = findChild(page, "sheetNameDialog")
        tryCompare(dialog, "opened", true)
        findChild(dialog, "sheetNameField").text = text
        mouseClick(findChild(dialog, "confirmSheetNameButton"))
        return dialog
    }

    function test_itemFlows() {
        openScreen()
        verify(findChild(page, "emptyPanel").visible)
        compare(findChild(page, "sheetTitle").text, "Default")
        verify(!findChild(page, "deleteSheetButton").visible)
        addItem("Rice", "10")
        addItem("Tea", "20")
        addItem("Milk", "") // refused: the dialog closes, nothing added
        expectRows(["Tea", "Rice"])
        verify(!findChild(page, "emptyPanel").visible)
        compare(column("rowPrice"), ["20", "10"])
        compare(column("rowNumber"), ["1", "2"])
        compare(findChild(page, "grandTotal").text, "30")

        // Edit: the price shows as 10.0.
        clickIn(1, "editButton")
        const dialog = findChild(page, "sheetItemDialog")
        tryCompare(dialog, "opened", true)
        compare(findChild(dialog, "dialogTitleText").text, "Edit Item")
        compare(findChild(dialog, "itemPriceField").text, "10.0")
        findChild(dialog, "itemNameField").text = "Basmati"
        mouseClick(findChild(dialog, "confirmItemButton"))
        tryCompare(dialog, "visible", false)
        expectRows(["Tea", "Basmati"])

        // Tick still counts; cross does not, and greys the price.
        clickIn(0, "tickButton")
        tryCompare(rowItem(0), "mark", "tick")
        verify(findChild(rowItem(0), "rowName").font.strikeout)
        verify(!findChild(rowItem(0), "rowPrice").font.strikeout)
        compare(findChild(page, "grandTotal").text, "30")
        clickIn(1, "crossButton")
        tryCompare(rowItem(1), "mark", "cross")
        verify(findChild(rowItem(1), "rowPrice").font.strikeout)
        compare(findChild(rowItem(1), "rowPrice").color, AppPalette.muted)
        compare(findChild(page, "grandTotal").text, "20")

        // Delete at once; undo and redo from the app bar and the keyboard.
        clickIn(0, "deleteButton")
        expectRows(["Basmati"])
        mouseClick(findChild(page, "undoButton"))
        expectRows(["Tea", "Basmati"])
        mouseClick(findChild(page, "redoButton"))
        expectRows(["Basmati"])
        keyClick(Qt.Key_Z, Qt.ControlModifier)
        expectRows(["Tea", "Basmati"])
        keyClick(Qt.Key_Y, Qt.ControlModifier)
        expectRows(["Basmati"])
        tryVerify(() => testData.readSheetFile("Default").indexOf("Basmati") > 0)
        verify(testData.readSheetFile("Default").indexOf("Tea") < 0)
    }

    function test_keyboard() {
        openScreen()
        keyClick(Qt.Key_N, Qt.ControlModifier)
        const dialog = findChild(page, "sheetItemDialog")
        tryCompare(dialog, "opened", true)
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_5)
        keyClick(Qt.Key_Return)
        tryCompare(dialog, "visible", false)
        addItem("B", "7")
        expectRows(["B", "a"])
        const list = findChild(page, "sheetRows")
        list.forceActiveFocus()
        list.currentIndex = 0
        keyClick(Qt.Key_Down)
        compare(list.currentIndex, 1)
        keyClick(Qt.Key_Space)
        tryCompare(rowItem(1), "mark", "tick")
        keyClick(Qt.Key_X)
        tryCompare(rowItem(1), "mark", "cross")
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Delete)
        expectRows(["a"])
        keyClick(Qt.Key_E)
        tryCompare(dialog, "opened", true)
        compare(findChild(dialog, "itemPriceField").text, "5.0")
        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "visible", false)
    }

    function test_sheetFlows() {
        openScreen()
        let dialog = nameDialog("newSheetButton", "Groceries")
        tryCompare(dialog, "visible", false)
        expectTabs(["Default", "[Groceries]"])
        compare(findChild(page, "sheetTitle").text, "Groceries")
        verify(findChild(page, "deleteSheetButton").visible)
        verify(findChild(page, "emptyPanel").visible)

        // A name the store refuses is told under the field; the dialog stays.
        dialog = nameDialog("newSheetButton", "a/b")
        compare(findChild(dialog, "sheetNameError").text, "This name cannot be used: it holds the character /")
        verify(dialog.visible)
        mouseClick(findChild(dialog, "cancelSheetNameButton"))
        tryCompare(dialog, "visible", false)
        expectTabs(["Default", "[Groceries]"])

        // Rename: onto another sheet refused; trimmed otherwise.
        dialog = nameDialog("editSheetFab", "Default")
        compare(findChild(dialog, "sheetNameError").text, "A sheet named Default already exists")
        findChild(dialog, "sheetNameField").text = "  Food "
        mouseClick(findChild(dialog, "confirmSheetNameButton"))
        tryCompare(dialog, "visible", false)
        expectTabs(["Default", "[Food]"])
        compare(findChild(page, "sheetTitle").text, "Food")

        // Tabs select; Ctrl+Tab moves on.
        mouseClick(findChild(page, "sheetTabs").itemAtIndex(0))
        expectTabs(["[Default]", "Food"])
        keyClick(Qt.Key_Tab, Qt.ControlModifier)
        expectTabs(["Default", "[Food]"])

        // Delete asks first; the first tab is selected after.
        mouseClick(findChild(page, "deleteSheetButton"))
        const confirm = findChild(page, "deleteSheetDialog")
        tryCompare(confirm, "opened", true)
        mouseClick(findChild(confirm, "confirmDeleteSheetButton"))
        tryCompare(confirm, "visible", false)
        expectTabs(["[Default]"])
        compare(findChild(page, "sheetTitle").text, "Default")
        verify(!findChild(page, "deleteSheetButton").visible)
        mouseClick(findChild(page, "undoButton"))
        expectTabs(["[Default]", "Food"])
    }

    function test_edgesOfTheScreen() {
        openScreen()
        // A price beyond what an entry holds is refused in the dialog, which keeps what was typed.
        mouseClick(findChild(page, "addItemFab"))
        const dialog = findChild(page, "sheetItemDialog")
        tryCompare(dialog, "opened", true)
        findChild(dialog, "itemNameField").text = "Yacht"
        findChild(dialog, "itemPriceField").text = "1e13"
        mouseClick(findChild(dialog, "confirmItemButton"))
        compare(findChild(dialog, "itemRefusal").text, "The amount can be at most 1,000,000,000,000")
        verify(dialog.opened)
        findChild(dialog, "itemPriceField").text = "999999999999.5"
        mouseClick(findChild(dialog, "confirmItemButton"))
        tryCompare(dialog, "visible", false)
        addItem("Pen", "3")
        expectRows(["Pen", "Yacht"])
        // Long prices shrink inside their cell.
        const price = findChild(rowItem(1), "rowPrice")
        verify(price.contentWidth <= price.width + 0.5, price.contentWidth + " in " + price.width)
        const total = findChild(page, "grandTotal")
        verify(total.contentWidth <= total.width + 0.5, total.contentWidth + " in " + total.width)

        // The table takes the keys by Tab, and by a click on a row.
        const rows = findChild(page, "sheetRows")
        findChild(page, "backButton").forceActiveFocus()
        for (let i = 0; i < 12 && !rows.activeFocus; ++i)
            keyClick(Qt.Key_Tab)
        verify(rows.activeFocus, "Tab reaches the table")
        const tabbed = rows.currentIndex
        verify(tabbed >= 0)
        keyClick(Qt.Key_Space)
        tryCompare(rowItem(tabbed), "mark", "tick")
        findChild(page, "backButton").forceActiveFocus()
        mouseClick(findChild(rowItem(0), "rowName"))
        keyClick(Qt.Key_Space)
        tryCompare(rowItem(0), "mark", tabbed === 0 ? "normal" : "tick")
        findChild(page, "backButton").forceActiveFocus()
        mouseClick(findChild(rowItem(1), "rowName"))
        verify(rows.activeFocus, "a click on a row gives the table the keys")
        compare(rows.currentIndex, 1)
        keyClick(Qt.Key_X)
        tryCompare(rowItem(1), "mark", "cross")

        // The actions keep their places when the delete action comes and goes.
        const redo = findChild(page, "redoButton")
        const before = redo.mapToItem(page, 0, 0).x
        tryCompare(nameDialog("newSheetButton", "Trip"), "visible", false)
        tryVerify(() => findChild(page, "deleteSheetButton").visible)
        compare(redo.mapToItem(page, 0, 0).x, before)

        // Delete Sheet: a navy band like the other sheet dialogs; a tap outside is Cancel.
        mouseClick(findChild(page, "deleteSheetButton"))
        const confirm = findChild(page, "deleteSheetDialog")
        tryCompare(confirm, "opened", true)
        compare(confirm.header.color, AppPalette.brand)
        verify(findChild(confirm, "cancelDeleteSheetButton").activeFocus, "Cancel is the default")
        mouseClick(host.contentItem, 5, 5)
        tryCompare(confirm, "visible", false)
        expectTabs(["Default", "[Trip]"])
    }

    function test_receiptOpensThePreview() {
        testData.setReceiptWaitMs(200)
        openScreen()
        addItem("Rice", "100")
        mouseClick(findChild(page, "saveSheetFab"))
        tryCompare(findChild(page, "sheetLoaderPopup"), "visible", true)
        tryCompare(host.stack, "depth", 2, 15000)
        verify(host.stack.currentItem.preview.fileName.startsWith("Receipt_Default_"))
        tryCompare(findChild(page, "sheetLoaderPopup"), "visible", false)
        // White pages on a light grey ground, in both themes.
        compare(host.stack.currentItem.background.color, Qt.color("#F5F5F7"))
        // Back by Escape, the table has the keys again.
        keyClick(Qt.Key_Escape)
        tryCompare(host.stack, "depth", 1, 5000)
        tryVerify(() => findChild(page, "sheetRows").activeFocus, 3000)
    }

    function test_olderDataIsToldOnce() {
        testData.writeSheetFile("Broken", "{")
        openScreen()
        const bar = findChild(page, "messageBar")
        tryVerify(() => bar && bar.visible, 3000)
    }
}
