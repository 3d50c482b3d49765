import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallovan

// A drop-down on the brand band: the box in the band's colours, its list in the theme's surface
// colours. The list is at least as wide as its longest label and stays inside the window (it may be
// wider than the box, which the band keeps narrow).
ComboBox {
    id: box

    // The longest label, measured in the list's font.
    readonly property real widestLabel: {
        box.model // re-measure when the options change
        let widest = 0
        for (let i = 0; i < box.count; ++i)
            widest = Math.max(widest, metrics.advanceWidth(box.textAt(i)))
        return Math.ceil(widest)
    }
    readonly property real windowWidth: box.Window.width > 0 ? box.Window.width : 400

    font.pixelSize: 14
    hoverEnabled: true
    leftPadding: 12
    rightPadding: 36

    FontMetrics {
        id: metrics
        font: box.font
    }

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 36
        radius: 4
        color: box.pressed ? Qt.rgba(AppPalette.onBrand.r, AppPalette.onBrand.g, AppPalette.onBrand.b, 0.2)
             : box.hovered ? Qt.rgba(AppPalette.onBrand.r, AppPalette.onBrand.g, AppPalette.onBrand.b, 0.1)
             : "transparent"
        border.width: box.visualFocus ? 2 : 1
        border.color: box.visualFocus ? AppPalette.focus : AppPalette.onBrandMuted
    }
    contentItem: Label {
        textFormat: Text.PlainText
        text: box.displayText
        font: box.font
        color: AppPalette.onBrand
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
    indicator: AppIcon {
        name: "arrow_drop_down"
        color: AppPalette.onBrand
        x: box.width - width - 8
        y: (box.height - height) / 2
    }

    // The delegate reads ids from outside it, which Qt 6.4's qmllint reports as unqualified.
    // qmllint disable unqualified
    delegate: ItemDelegate {
        id: option
        width: ListView.view ? ListView.view.width : implicitWidth
        text: box.textAt(index)
        font: box.font
        leftPadding: 16
        rightPadding: 16
        highlighted: box.highlightedIndex === index
        contentItem: Label {
            objectName: "optionLabel"
            textFormat: Text.PlainText
            text: option.text
            font: option.font
            color: AppPalette.onSurface
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: option.highlighted || option.hovered ? AppPalette.highlight : "transparent"
        }
    }
    // qmllint enable unqualified

    popup: Popup {
        objectName: "optionsPopup"
        y: box.height + 2
        width: Math.min(Math.max(box.width, box.widestLabel + 32 + leftPadding + rightPadding),
                        box.windowWidth - 16)
        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
        // Kept inside the window: a list wider than the box moves left rather than out of sight.
        margins: 8
        padding: 4
        background: Rectangle {
            radius: 4
            color: AppPalette.surface
            border.color: AppPalette.border
        }
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: box.popup.visible ? box.delegateModel : null
            currentIndex: box.highlightedIndex
            ScrollIndicator.vertical: ScrollIndicator {}
        }
    }
}
