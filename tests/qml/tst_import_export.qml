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
        compare(drawn(page, "columnsLabel"), ["Columns: date, type, amount, remark"])
        page.screen.exportTo("file://" + testData.otherFilePath("cash.csv"))
        tryCompare(page.screen, "busy", false, 5000)
        tryVerify(() => drawn(page, "summaryText").join()
                        === "Exported 1 transaction to " + testData.otherFilePath("cash.csv"), 5000,
                  "drawn: " + drawn(page, "summaryText"))
        compare(testData.readOtherFile("cash.csv"),
                "date,type,amount,remark\r\n2025-03-07T10:00:00.000,credit,250.5,'=1+1\r\n")
        testData.writeCashbookFile("")
    }
}
