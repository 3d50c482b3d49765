import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallovan

// Its delegates read ids from outside them, which Qt 6.4's qmllint reports as unqualified
// (6.4 has no "pragma ComponentBehavior: Bound").
// qmllint disable unqualified
// A bar chart drawn with Qt Quick items: one bar per row of the model (roles label, fraction,
// amountText, accessibleText), each showing its exact amount on hover and on keyboard focus. The
// chart is one Tab stop; Left and Right move between the bars, Return or a click activates one.
// Narrow, the bars keep a least width and the chart scrolls sideways.
FocusScope {
    id: chart

    property alias model: list.model
    property alias currentIndex: list.currentIndex
    property alias count: list.count
    // Names the bars "<barName>_<index>" for tests and tools.
    property string barName: "bar"
    property real minBarWidth: 12
    // The average line across the bars, as a fraction of the highest; below 0 none.
    property real averageFraction: -1
    property string averageText
    property string chartName
    // The view the chart scrolls in: a bar's tip shows only while the bar is in it, so a tip never
    // stays drawn over what the view scrolled the bar under.
    property Flickable viewport: null
    readonly property bool inView: {
        if (!viewport)
            return true
        const scrolled = viewport.contentY // followed, so the test is made again as it scrolls
        const top = chart.mapToItem(viewport, 0, 0).y
        return scrolled !== undefined && top >= 0 && top + chart.height <= viewport.height
    }

    signal activated(int index)

    implicitHeight: 180
    activeFocusOnTab: true
    Accessible.role: Accessible.Chart
    Accessible.name: chartName

    readonly property real slot: list.count > 0 ? Math.max(minBarWidth, list.width / list.count) : minBarWidth
    readonly property real labelHeight: 18
    readonly property real plotHeight: list.height - labelHeight - 4

    ListView {
        id: list
        anchors.fill: parent
        orientation: ListView.Horizontal
        focus: true
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        highlightMoveDuration: 0
        keyNavigationEnabled: true
        ScrollBar.horizontal: ScrollBar { policy: list.contentWidth > list.width ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        Keys.onReturnPressed: chart.activated(currentIndex)
        Keys.onEnterPressed: chart.activated(currentIndex)
        Keys.onSpacePressed: chart.activated(currentIndex)

        delegate: Item {
            id: bar
            required property int index
            required property string label
            required property string amountText
            required property real fraction
            required property string accessibleText

            objectName: chart.barName + "_" + index
            width: chart.slot
            height: list.height
            Accessible.role: Accessible.Button
            Accessible.name: accessibleText
            Accessible.focusable: true
            Accessible.focused: activeFocus
            Accessible.onPressAction: chart.activated(index)

            readonly property bool lit: hover.hovered || (activeFocus && chart.activeFocus)

            Rectangle {
                objectName: "barFill"
                anchors.bottom: parent.bottom
                anchors.bottomMargin: chart.labelHeight + 4
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.max(2, bar.width - Math.max(2, bar.width * 0.25))
                // An amount above zero always shows, however small beside the highest.
                height: bar.fraction > 0 ? Math.max(2, bar.fraction * chart.plotHeight) : 0
                radius: Math.min(3, width / 3)
                color: bar.lit ? AppPalette.info : AppPalette.accent
            }
            Label {
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                height: chart.labelHeight
                textFormat: Text.PlainText
                text: bar.label
                // Crowded, only every fifth label (and the first) is drawn.
                visible: chart.slot >= 22 || bar.index % 5 === 0 || bar.index === 0
                color: AppPalette.muted
                font.pixelSize: 11
            }
            FocusRing {
                visible: bar.activeFocus && chart.activeFocus
                inset: 0
                radius: 3
            }
            HoverHandler {
                id: hover
            }
            TapHandler {
                onTapped: {
                    list.currentIndex = bar.index
                    chart.activated(bar.index)
                }
            }
            PlainToolTip {
                objectName: "barTip"
                visible: bar.lit && chart.inView
                text: bar.accessibleText
            }
        }
    }

    // The average across the bars, with its amount at the right end.
    Rectangle {
        objectName: "averageLine"
        visible: chart.averageFraction > 0 && list.count > 0
        x: 0
        width: Math.min(list.width, list.contentWidth)
        height: 2
        y: list.height - chart.labelHeight - 4 - chart.averageFraction * chart.plotHeight - 1
        color: AppPalette.debit
        Label {
            objectName: "averageLabel"
            anchors.right: parent.right
            anchors.bottom: parent.top
            textFormat: Text.PlainText
            text: chart.averageText
            color: AppPalette.onBackground
            font.pixelSize: 11
            background: Rectangle { color: AppPalette.background; opacity: 0.85 }
        }
    }
}
