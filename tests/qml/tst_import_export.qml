import QtQuick
import QtTest
import Tallovan

TestCase {
    id: testCase
    name: "ImportExport"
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
        testData.pinClock("2025-03-07T14:05:00")
        testData.reset("2025-03-07")
    }

    function cleanup() {
        testData.pinClock("")
    }

    // Texts of the drawn items called `name` under `root`, top to bottom.
    function drawn(root, name) {
        const out = []
        const walk = (item) => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === name && child.visible)
                    out.push(child.text)
                walk(child)
            }
        }
        walk(root)
        return out
    }
    function badRowsDrawn() {
        const list = findChild(page, "badRowsList")
        const out = []
        for (let i = 0; list.visible && i < list.count; ++i) {
            const delegate = list.itemAtIndex(i)
            out.push(delegate ? delegate.text : "(not drawn)")
        }
        return out
    }
    function stack() {
        return findChild(app, "rootStack")
    }

    // The app with the import / export screen opened from the drawer.
    function openPage() {
        app = createTemporaryObject(appComponent, testCase)
        const main = findChild(app, "tallovanPage")
        tryCompare(main.screen, "isLoading", false, 5000)
        const drawer = findChild(app, "drawer")
        mouseClick(findChild(main, "drawerButton"))
        tryCompare(drawer, "position", 1, 3000)
        const entry = findChild(drawer, "importExportEntry")
        compare(entry.text, " Import / Export…")
        mouseClick(entry)
        tryCompare(stack(), "depth", 2)
        tryCompare(stack(), "busy", false, 5000)
        page = stack().currentItem
        compare(page.objectName, "importExportPage")
        return main
    }

    function test_importWithABadRowThenOnlyTheGoodRowsAndTheBookReloads() {
        testData.writeEntryFile("2025-03-05.json",
            JSON.stringify({"date": "2025-03-05", "items": [{"itemName": "Tea", "price": 40, "time": "09:05 PM"}]}))
        const main = openPage()
        const file = testData.writeOtherFile("book.csv",
            "date,time,item,price\r\n" +
            "2025-03-05,09:05 PM,Tea,40\r\n" +
            "2025-03-06,08:00 AM,\"Bread, brown\",60\r\n" +
            "2025-03-06,08:00 AM,Milk,lots\r\n")

        page.screen.importFrom("file://" + file)
        // Previewed first; the import waits for its button.
        verify(findChild(page, "previewPanel").visible)
        compare(drawn(page, "summaryText"), [])
        mouseClick(findChild(page, "importPreviewedButton"))
        tryCompare(page.screen, "busy", false, 5000)
        tryVerify(() => drawn(page, "summaryText").join() === "1 bad row: nothing was imported", 5000,
                  "drawn: " + drawn(page, "summaryText"))
        tryVerify(() => badRowsDrawn().join() === "line 4: price \"lots\" is not a whole number", 5000,
                  "drawn: " + badRowsDrawn())
        verify(!testData.entryFileExists("2025-03-06"))

        const goodRows = findChild(page, "goodRowsButton")
        compare(drawn(page, "goodRowsButton"), ["Import the 2 good rows only"])
        mouseClick(goodRows)
        tryCompare(page.screen, "busy", false, 5000)
        tryVerify(() => drawn(page, "summaryText").join()
                        === "Added 1 item, skipped 1 duplicate, left out 1 bad row", 5000,
                  "drawn: " + drawn(page, "summaryText"))
        // The rows left out stay listed.
        compare(badRowsDrawn(), ["line 4: price \"lots\" is not a whole number"])
        verify(!goodRows.visible)
        verify(testData.readEntryFile("2025-03-06.json").indexOf("Bread, brown") >= 0)

        // Back on the main screen the book was read again: the new date is there.
        findChild(page, "backButton").clicked()
        tryCompare(stack(), "depth", 1)
        tryCompare(main.screen, "isLoading", false, 5000)
        tryVerify(() => main.screen.itemsOf("2025-03-06").count === 1, 5000)
    }

    function test_exportTheChosenRecords() {
        testData.writeCashbookFile(JSON.stringify({"entries": [
            {"date": "2025-03-07T10:00:00.000", "remark": "=1+1", "amount": 250.5, "type": "credit"}]}))
        openPage()
        const box = findChild(page, "kindBox")
        box.currentIndex = 2
        box.activated(2)
        compare(page.screen.kind, 2)
        compare(drawn(page, "columnsLabel"), ["Columns: date, type, amount, remark; or a bank statement (OFX, QFX, QIF)"])
        page.screen.exportTo("file://" + testData.otherFilePath("cash.csv"))
        tryCompare(page.screen, "busy", false, 5000)
        tryVerify(() => drawn(page, "summaryText").join()
                        === "Exported 1 transaction to " + testData.otherFilePath("cash.csv"), 5000,
                  "drawn: " + drawn(page, "summaryText"))
        compare(testData.readOtherFile("cash.csv"),
                "date,type,amount,remark\r\n2025-03-07T10:00:00.000,credit,250.5,'=1+1\r\n")
        testData.writeCashbookFile("")
    }

    // The drawn preview rows: each row's visible labels, joined.
    function previewDrawn() {
        const list = findChild(page, "previewList")
        const out = []
        for (let i = 0; i < list.count; ++i) {
            const row = list.itemAtIndex(i)
            if (!row) {
                out.push("(not drawn)")
                continue
            }
            const texts = []
            for (const name of ["previewProblem", "previewDate", "previewTime", "previewName", "previewAmount",
                                "previewOther"])
                texts.push(...drawn(row, name))
            out.push(texts.join(" | "))
        }
        return out
    }

    function test_thePreviewFollowsTheChosenDateOrder() {
        openPage()
        const file = testData.writeOtherFile("bank.csv",
            "Price;Item;Time;Date\r\n" +
            "\"1.250,00\";Rent;09:05:00 AM;03/04/2025\r\n" +
            "40;Tea;21:05;05/06/2025\r\n")
        page.screen.importFrom("file://" + file)
        tryVerify(() => previewDrawn().length === 2, 5000)
        compare(drawn(page, "previewText"),
                ["Cannot import bank.csv: a date such as 03/04/2025 can be DD/MM/YYYY or MM/DD/YYYY: choose the date order"])
        verify(!findChild(page, "importPreviewedButton").enabled)
        tryVerify(() => previewDrawn()[0]
                        === "date \"03/04/2025\" can be DD/MM/YYYY or MM/DD/YYYY: choose the date order", 5000,
                  "drawn: " + previewDrawn())

        // Chosen as a user does: the date order's list, "Day/Month/Year".
        const orderBox = findChild(page, "dateOrderChoice").box
        orderBox.forceActiveFocus()
        orderBox.currentIndex = 1
        orderBox.activated(1)
        tryVerify(() => previewDrawn()[0] === "2025-04-03 | 09:05 AM | Rent | 1250", 5000, "drawn: " + previewDrawn())
        compare(previewDrawn()[1], "2025-06-05 | 09:05 PM | Tea | 40")
        compare(drawn(page, "previewText"), ["bank.csv: 2 items, shown as they will be imported"])

        orderBox.currentIndex = 2
        orderBox.activated(2)
        tryVerify(() => previewDrawn()[0] === "2025-03-04 | 09:05 AM | Rent | 1250", 5000, "drawn: " + previewDrawn())
        compare(previewDrawn()[1], "2025-05-06 | 09:05 PM | Tea | 40")

        mouseClick(findChild(page, "importPreviewedButton"))
        tryCompare(page.screen, "busy", false, 5000)
        tryVerify(() => drawn(page, "summaryText").join() === "Added 2 items, skipped 0 duplicates", 5000,
                  "drawn: " + drawn(page, "summaryText"))
        verify(testData.readEntryFile("2025-03-04.json").indexOf("Rent") >= 0)
    }
}
