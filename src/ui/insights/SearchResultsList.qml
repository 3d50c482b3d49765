import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallovan

// Its delegates read ids from outside them, which Qt 6.4's qmllint reports as unqualified
// (6.4 has no "pragma ComponentBehavior: Bound").
// qmllint disable unqualified
// The matches of a search of the book: date, time, name and amount per row. Up and Down move,
// Return or a click opens the date.
ListView {
    id: list
    objectName: "searchResults"

    signal opened(string dateKey)

    clip: true
    activeFocusOnTab: true
    keyNavigationEnabled: true
    highlightMoveDuration: 0
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    Accessible.role: Accessible.List
    Accessible.name: "Search results"
    ScrollBar.vertical: ScrollBar {}
    // A new query resets the rows and leaves no current one: coming in by keys starts at the first.
    onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
    Keys.onReturnPressed: if (currentIndex >= 0) opened(model.dateKeyAt(currentIndex))
    Keys.onEnterPressed: if (currentIndex >= 0) opened(model.dateKeyAt(currentIndex))

    delegate: ItemDelegate {
        id: result
        required property int index
        required property string dateKey
        required property string dateText
        required property string time
        required property string name
        required property string amountText
        required property string accessibleText
        objectName: "searchResult_" + index
        width: list.width
        height: 40
        focusPolicy: Qt.NoFocus
        Accessible.name: accessibleText
        highlighted: ListView.isCurrentItem && list.activeFocus
        onClicked: {
            list.currentIndex = index
            list.opened(dateKey)
        }
        background: Rectangle {
            color: result.hovered || result.highlighted ? AppPalette.highlight : "transparent"
            radius: 6
            FocusRing { visible: result.highlighted; inset: 0 }
        }
        contentItem: RowLayout {
            spacing: 10
            Label {
                textFormat: Text.PlainText
                text: result.dateText
                color: AppPalette.muted
                font.pixelSize: 13
                Layout.preferredWidth: 90
            }
            Label {
                textFormat: Text.PlainText
                text: result.time
                color: AppPalette.muted
                font.pixelSize: 13
                visible: list.width > 420
                Layout.preferredWidth: 64
            }
            Label {
                objectName: "resultName"
                textFormat: Text.PlainText
                text: result.name
                // Names of either direction start at the same place.
                horizontalAlignment: Text.AlignLeft
                color: AppPalette.onBackground
                font.pixelSize: 15
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                objectName: "resultAmount"
                textFormat: Text.PlainText
                text: result.amountText
                color: AppPalette.price
                font.pixelSize: 15
                font.bold: true
                horizontalAlignment: Text.AlignRight
            }
        }
    }
}
