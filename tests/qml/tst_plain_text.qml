import QtQuick
import QtQuick.Controls
import QtTest
import Tallovan

// Text from outside (a server's message, an HTML error page, record and user names) is drawn as the
// characters it holds. Drawn as rich text it would fetch an image, offer a link or draw a heading.
TestCase {
    id: testCase
    name: "PlainText"
    when: windowShown
    width: 900
    height: 700

    readonly property string probe: '<b>x</b><img src="http://127.0.0.1:1/probe.png"><a href="x">link</a>'
    readonly property string errorPage: "<html><head><title>502 Bad Gateway</title></head><body>"
                                        + "<h1>502 Bad Gateway</h1><hr><center>nginx</center></body></html>"

    Component {
        id: reference
        Text {}
    }

    Component {
        id: barHost
        ApplicationWindow {
            property alias bar: bar
            property alias dialog: dialog
            property alias tipButton: tipButton
            property alias tip: tip
            width: 900
            height: 700
            visible: true
            Button {
                id: tipButton
                x: 300
                y: 300
                contentItem: AppIcon { name: "info" }
                Accessible.name: "Why"
                PlainToolTip {
                    id: tip
                }
            }
            MessageBar {
                id: bar
            }
            ConfirmDialog {
                id: dialog
                iconName: "delete"
            }
        }
    }

    Component {
        id: sheetsHost
        ApplicationWindow {
            width: 900
            height: 700
            visible: true
            StackView {
                anchors.fill: parent
                initialItem: SheetManager {}
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    // `item` draws `text` as plain text: it says so, and it takes the room that a plain Text with
    // the same font, width and wrapping takes. The check tells: drawn as rich text, a text with
    // markup takes another room (shown on the same text without its remote image, which a rich
    // drawing would fetch).
    function expectPlain(item, text) {
        compare(item.text, text)
        compare(item.textFormat, Text.PlainText)
        const looks = {
            text: text, font: item.font, wrapMode: item.wrapMode, elide: item.elide,
            maximumLineCount: item.maximumLineCount, textFormat: Text.PlainText
        }
        if (item.wrapMode !== Text.NoWrap || item.elide !== Text.ElideNone)
            looks.width = item.width - item.leftPadding - item.rightPadding
        const plain = createTemporaryObject(reference, testCase, looks)
        compare(item.lineCount, plain.lineCount)
        compare(item.contentWidth, plain.contentWidth)
        compare(item.contentHeight, plain.contentHeight)

        looks.text = text.replace(/<img[^>]*>/g, "")
        const plainWithoutImage = createTemporaryObject(reference, testCase, looks)
        looks.textFormat = Text.AutoText
        const rich = createTemporaryObject(reference, testCase, looks)
        verify(rich.contentWidth !== plainWithoutImage.contentWidth
               || rich.contentHeight !== plainWithoutImage.contentHeight,
               "a rich drawing of " + text + " would look the same")
    }

    function test_aServerMessageInTheMessageBar_data() {
        return [
            {tag: "markup", text: "Could not save: " + probe},
            {tag: "error page", text: errorPage}
        ]
    }
    function test_aServerMessageInTheMessageBar(data) {
        const host = createTemporaryObject(barHost, testCase)
        host.bar.show(data.text, -1, false, {danger: true, actionText: "Retry", action: () => {}})
        tryCompare(host.bar, "opened", true)
        expectPlain(findChild(host.bar, "messageBarText"), data.text)
    }

    function test_aDialogAndAToolTipShowTheirTextsAsTheyAre() {
        const host = createTemporaryObject(barHost, testCase)
        host.dialog.title = "<h1>Groceries"
        host.dialog.text = "Delete " + probe + "?"
        host.dialog.open()
        tryCompare(host.dialog, "opened", true)
        expectPlain(findChild(host.dialog, "dialogTitleText"), "<h1>Groceries")
        expectPlain(findChild(host.dialog, "confirmText"), "Delete " + probe + "?")
        host.dialog.close()

        host.tip.text = "The cash book could not be read: " + errorPage
        host.tip.open()
        tryCompare(host.tip, "opened", true)
        expectPlain(findChild(host.tip, "plainToolTipText"), "The cash book could not be read: " + errorPage)
    }

    // A sheet named in markup (kept from elsewhere; this store refuses the name) is drawn by name
    // in its tab, the title and the bar that says it cannot be saved under it.
    function test_aSheetNamedInMarkup() {
        testData.resetSheets()
        testData.writeSheetFile("<h1>Groceries",
                                '{"sheetName":"<h1>Groceries","items":[{"name":"<b>Salt","price":15,'
                                + '"date":"2025-03-05T10:00:00.000","status":"normal"}]}')
        const host = createTemporaryObject(sheetsHost, testCase)
        const page = findChild(host, "sheetManagerPage")
        tryCompare(page.screen, "isLoading", false, 5000)
        const tab = findChild(findChild(page, "sheetTabs").itemAtIndex(0), "sheetTabName")
        expectPlain(tab, "<h1>Groceries")
        page.screen.selectSheet("<h1>Groceries")
        tryCompare(findChild(page, "sheetTitle"), "text", "<h1>Groceries")
        expectPlain(findChild(page, "sheetTitle"), "<h1>Groceries")
        const rows = findChild(page, "sheetRows")
        tryVerify(() => rows.itemAtIndex(0) !== null && findChild(rows.itemAtIndex(0), "rowName") !== null)
        expectPlain(findChild(rows.itemAtIndex(0), "rowName"), "<b>Salt")
        const bar = findChild(page, "messageBar")
        tryCompare(bar, "opened", true, 5000)
        const message = findChild(bar, "messageBarText")
        verify(message.text.indexOf("<h1>Groceries") >= 0, message.text)
        expectPlain(message, message.text)
        testData.resetSheets()
    }
}
