import QtQuick
import QtQuick.Controls
import QtTest
import Tallovan

TestCase {
    id: testCase
    name: "Restore"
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
        testData.reset("2026-03-05")
        testData.pinClock("2026-03-05T10:00:00")
    }

    function cleanup() {
        testData.pinClock("")
        testData.resetShell()
    }

    function stack() {
        return findChild(app, "rootStack")
    }

    function openRestorePage() {
        app = createTemporaryObject(appComponent, testCase, {"showSplash": false})
        page = findChild(app, "tallovanPage")
        tryCompare(page.screen, "isLoading", false, 5000)
        const drawer = findChild(app, "drawer")
        mouseClick(findChild(page, "drawerButton"))
        tryCompare(drawer, "position", 1, 3000)
        mouseClick(findChild(drawer, "restoreEntry"))
        tryCompare(stack(), "depth", 2)
        tryCompare(stack().currentItem, "objectName", "restorePage")
        tryCompare(stack(), "busy", false) // a moving stack takes no clicks
        const restore = stack().currentItem
        tryCompare(restore.screen, "listing", false, 5000)
        return restore
    }

    // The texts the list draws for each row, top to bottom: "date | counts".
    function drawnRows(restore) {
        const list = findChild(restore, "backupList")
        const rows = []
        for (let i = 0; i < list.count; ++i) {
            const row = list.itemAtIndex(i)
            rows.push(row ? findChild(row, "backupDate").text + " | " + findChild(row, "backupCounts").text
                          : "(not drawn)")
        }
        return rows
    }

    // The main screen's card of 2026-03-01 draws the item "Tea".
    function teaDrawnOn(main) {
        const card = findChild(findChild(main, "tabContent0"), "dateCard_2026-03-01")
        const name = card ? findChild(card, "itemName") : null
        return name !== null && name.visible && name.text === "Tea"
    }

    // The list lays rows out at its next polish: wait for the drawn rows.
    function expectRows(restore, rows) {
        tryVerify(() => drawnRows(restore).join("\n") === rows.join("\n"), 10000,
                  "drawn: " + drawnRows(restore).join(" / "))
    }

    function test_listsTheBackupsNewestFirstAndRestoresOnlyAfterAClick() {
        testData.writeCashbookFile("")
        testData.resetSheets()
        testData.writeEntryFile("2026-03-01.json",
                                '{"date": "2026-03-01", "items": [{"itemName": "Tea", "price": 40, "time": "09:00 AM"}]}')
        testData.writeSheetFile("Trip", '{"sheetName": "Trip", "items": []}')
        testData.makeBackups(["2026-03-02T08:15:00", "2026-03-04T19:40:00"])
        // A broken backup is listed with its reason and cannot be chosen.
        testData.writeBackupFile("tallovan-20260301-070000.zip", "not a zip")
        // Since the backups, the book lost its one date.
        testData.writeEntryFile("2026-03-01.json", '{"date": "2026-03-01", "items": []}')

        const restore = openRestorePage()
        expectRows(restore, [
            "04 Mar 2026, 07:40 PM | 1 date · 1 sheet · 0 cash books",
            "02 Mar 2026, 08:15 AM | 1 date · 1 sheet · 0 cash books",
            "01 Mar 2026, 07:00 AM | Cannot be restored: Not a zip archive"])
        verify(!findChild(restore, "backupList").itemAtIndex(2).enabled)

        verify(!teaDrawnOn(page))
        // Return in the question never restores.
        const dialog = findChild(restore, "restoreDialog")
        mouseClick(findChild(restore, "backupList").itemAtIndex(1))
        tryCompare(dialog, "opened", true)
        verify(findChild(dialog, "confirmText").text.indexOf("02 Mar 2026, 08:15 AM") >= 0)
        keyClick(Qt.Key_Return)
        tryCompare(dialog, "visible", false)
        compare(testData.backupFiles().length, 3)

        mouseClick(findChild(restore, "backupList").itemAtIndex(1))
        tryCompare(dialog, "opened", true)
        mouseClick(findChild(dialog, "confirmRestoreButton"))
        // The current state is backed up first, then the list shows that backup at the top.
        expectRows(restore, [
            "05 Mar 2026, 10:00 AM | 1 date · 1 sheet · 0 cash books",
            "04 Mar 2026, 07:40 PM | 1 date · 1 sheet · 0 cash books",
            "02 Mar 2026, 08:15 AM | 1 date · 1 sheet · 0 cash books",
            "01 Mar 2026, 07:00 AM | Cannot be restored: Not a zip archive"])
        verify(testData.readEntryFile("2026-03-01.json").indexOf("Tea") >= 0)
        // The main screen read its book again.
        stack().pop(StackView.Immediate)
        tryVerify(() => teaDrawnOn(page), 5000)
    }
}
