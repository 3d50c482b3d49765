import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallovan

// The Monthly tab's line over its cards while a monthly budget is set: the shown month's spending
// against it ("Spent 32,000 · 64 % of 50,000") above a bar filled by the share, in the error colour
// once the spending is past the budget.
Control {
    id: bar
    objectName: "monthlyBudgetBar"

    property TallovanState screen
    readonly property color fillColor: screen && screen.overBudget ? AppPalette.error : AppPalette.accent

    visible: screen !== null && screen.budgetShown
    padding: 12
    bottomPadding: 0
    Accessible.role: Accessible.ProgressBar
    Accessible.name: screen ? screen.budgetText : ""

    contentItem: ColumnLayout {
        spacing: 6
        Label {
            objectName: "budgetText"
            textFormat: Text.PlainText
            text: bar.screen ? bar.screen.budgetText : ""
            color: bar.screen && bar.screen.overBudget ? AppPalette.error : AppPalette.onBackground
            font.bold: true
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Rectangle {
            objectName: "budgetTrack"
            implicitHeight: 10
            radius: 5
            color: AppPalette.highlight
            border.width: 1
            border.color: bar.fillColor
            Layout.fillWidth: true
            Rectangle {
                objectName: "budgetFill"
                width: parent.width * (bar.screen ? bar.screen.budgetFill : 0)
                height: parent.height
                radius: parent.radius
                color: bar.fillColor
            }
        }
    }
}
