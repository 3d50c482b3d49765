import QtQuick
import QtTest
import Tallovan

// The insights screen as drawn: its bars, top items and cash rows from a small book, following
// a change made on the main screen without a reload; the empty month; the searches.
TestCase {
    id: testCase
    name: "Insights"
    when: windowShown
    width: 900
    height: 760

    Component {
        id: appComponent
        MyApp {}
    }

    property var app
    property var main
    property var page

    function init() {
        failOnWarning(/.?/)
        testData.pinClock("2025-03-07T14:05:00")
    }

    function cleanup() {
        testData.pinClock("")
    }

    function day(date, items) {
        return JSON.stringify({"date": date, "items": items.map(i => ({"itemName": i[0], "price": i[1], "time": "08:00 AM"}))})
    }

    // The book: March 2025 has Milk on the 3rd (two spellings) and Bread on the 5th; February
    // has Milk for 500, January nothing, December 2024 a cake. The cash book took 1,000 in on
    // 2 March.
    function openInsights() {
        testData.reset("2025-03-07")
        testData.writeEntryFile("2024-12-20.json", day("2024-12-20", [["Cake", 900]]))
        testData.writeEntryFile("2025-02-10.json", day("2025-02-10", [["Milk", 500]]))
        testData.writeEntryFile("2025-03-03.json", day("2025-03-03", [["Milk", 60], [" milk.", 40]]))
        testData.writeEntryFile("2025-03-05.json", day("2025-03-05", [["Bread", 250]]))
        testData.writeCashbookFile(JSON.stringify({"entries": [{"date": "2025-03-02T10:00:00.000", "remark": "Pay",
                                                               "amount": 1000, "type": "credit"}]}))
        app = createTemporaryObject(appComponent, testCase)
        main = findChild(app, "tallovanPage")
        tryCompare(main.screen, "isLoading", false, 5000)
        keyClick(Qt.Key_I, Qt.ControlModifier)
        tryVerify(() => findChild(app, "insightsPage") !== null, 5000)
        page = findChild(app, "insightsPage")
        tryCompare(findChild(app, "rootStack"), "busy", false, 5000)
        tryCompare(page.screen, "cashLoaded", true, 5000)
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
    function rowsOf(listName, labelName) {
        const view = findChild(page, listName)
        const out = []
        for (let i = 0; i < view.count; ++i)
            out.push(drawn(view.itemAtIndex(i), labelName)[0])
        return out
    }
    function bar(index) {
        return findChild(page, "dayChart").children[0].itemAtIndex(index)
    }
    function text(name) {
        return findChild(page, name).text
    }

    function test_barsAndTopItemsFollowAnAddedItem() {
        openInsights()
        compare(text("periodLabel"), "March 2025")
        compare([text("totalText"), text("changeText")], ["350", "-30 % on February"])
        const chart = findChild(page, "dayChart")
        compare(chart.count, 31)
        const third = bar(2)
        compare(third.Accessible.name, "3 March: 100")
        compare(bar(4).Accessible.name, "5 March: 250")
        compare(bar(3).Accessible.name, "4 March: 0")
        compare(rowsOf("topItemsList", "topItemName"), ["Bread", "Milk"])
        compare(rowsOf("topItemsList", "topItemTotal"), ["250", "100"])
        compare(rowsOf("topItemsList", "topItemShare"), ["71 %", "29 %"])
        // The month bars: February and March of the last twelve.
        const months = findChild(page, "monthChart").children[0]
        compare(months.count, 12)
        compare(months.itemAtIndex(10).Accessible.name, "February 2025: 500")
        compare(months.itemAtIndex(11).Accessible.name, "March 2025: 350")
        const cash = findChild(page, "cashFlowList")
        compare(cash.itemAtIndex(2).Accessible.name, "March: in 1,000, out 0, balance 1,000")

        main.screen.submitEntry("Milk", "300", "2025-03-03", "09:00 AM")
        tryCompare(bar(2).Accessible, "name", "3 March: 400")
        // The bar changed in place: the same delegate, not a reset chart.
        verify(bar(2) === third)
        compare(text("totalText"), "650")
        compare(rowsOf("topItemsList", "topItemName"), ["Milk", "Bread"])
        compare(rowsOf("topItemsList", "topItemTotal"), ["400", "250"])
        compare(testData.accessibilityProblems(page), [])
    }

    function test_keysMoveBetweenBarsAndADayOpensItsDate() {
        openInsights()
        const chart = findChild(page, "dayChart")
        chart.forceActiveFocus()
        chart.currentIndex = 2
        keyClick(Qt.Key_Right)
        keyClick(Qt.Key_Right)
        compare(chart.currentIndex, 4)
        verify(bar(4).activeFocus)
        const tip = findChild(bar(4), "barTip")
        tryCompare(tip, "visible", true)
        compare(tip.text, "5 March: 250")
        keyClick(Qt.Key_Return)
        tryCompare(findChild(app, "rootStack"), "currentItem", main)
        compare(main.screen.selectedDateKey, "2025-03-05")
    }

    function test_anEmptyMonthSaysSoInsteadOfDrawingBars() {
        openInsights()
        page.screen.back()
        page.screen.back()
        compare(text("periodLabel"), "January 2025")
        verify(findChild(page, "emptyNote").visible)
        compare(text("emptyNote"), "No spending in January 2025")
        verify(!findChild(page, "dayChart").visible)
        verify(!findChild(page, "topItemsList").visible)
        // The twelve months up to January still had spending: their chart stays.
        verify(findChild(page, "monthChart").visible)
        compare(findChild(page, "monthChart").children[0].itemAtIndex(10).Accessible.name, "December 2024: 900")
    }

    function test_searchOnTheScreenAndFromAnyScreen() {
        openInsights()
        const field = findChild(page, "searchField")
        field.forceActiveFocus()
        keyClick(Qt.Key_M)
        keyClick(Qt.Key_I)
        keyClick(Qt.Key_L)
        compare(text("searchSummary"), "mil: 3 times, 600 in 2025")
        compare(findChild(page, "searchResults").count, 3)

        keyClick(Qt.Key_F, Qt.ControlModifier | Qt.ShiftModifier)
        const panel = findChild(app, "searchPanel")
        tryCompare(panel, "opened", true, 5000)
        keyClick(Qt.Key_B)
        keyClick(Qt.Key_R)
        compare(findChild(panel, "searchPanelSummary").text, "br: 1 time, 250 in the whole book")
        compare(findChild(panel, "searchPanelResults").count, 1)
        // From the field down into the results, whose first row is current and drawn so.
        keyClick(Qt.Key_Down)
        const first = findChild(panel, "searchPanelResults").itemAtIndex(0)
        tryCompare(first, "highlighted", true)
        keyClick(Qt.Key_Return)
        tryVerify(() => findChild(app, "rootStack").currentItem.objectName === "editItemsPage", 5000)
        compare(findChild(app, "rootStack").currentItem.dateKey, "2025-03-05")
        tryCompare(panel, "visible", false)
    }
}
