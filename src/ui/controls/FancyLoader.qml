import QtQuick
import QtQuick.Controls
import Tallovan

// The busy indicator: a turning ring, a pulsing sync icon and one line of text. It knows nothing
// of the work it stands for; whoever shows it hides it.
Item {
    id: loader
    objectName: "fancyLoader"

    property string message: "Preparing Receipt"

    // Navy card with white drawing in the light theme; the two swap in the dark theme.
    readonly property color cardColor: AppPalette.dark ? AppPalette.onBrand : AppPalette.brand
    readonly property color drawColor: AppPalette.dark ? AppPalette.brand : AppPalette.onBrand

    implicitWidth: card.width
    implicitHeight: card.height

    // Soft shadow under the card.
    Rectangle {
        x: card.x + 2
        y: card.y + 6
        width: card.width
        height: card.height
        radius: 16
        color: AppPalette.shadow
    }

    Rectangle {
        id: card
        width: column.implicitWidth + 48
        height: column.implicitHeight + 36
        radius: 16
        color: loader.cardColor
        border.width: 1
        border.color: Qt.rgba(loader.drawColor.r, loader.drawColor.g, loader.drawColor.b, 0.25)

        Column {
            id: column
            anchors.centerIn: parent
            spacing: 12

            Item {
                width: 72
                height: 72
                anchors.horizontalCenter: parent.horizontalCenter

                SweepRing {
                    id: ring
                    anchors.fill: parent
                    color: loader.drawColor
                    RotationAnimator on rotation {
                        from: 0
                        to: 360
                        duration: 1400
                        loops: Animation.Infinite
                        running: loader.visible
                    }
                }

                Rectangle {
                    anchors.centerIn: parent
                    width: 56
                    height: 56
                    radius: 28
                    color: loader.drawColor
                    border.width: 1
                    border.color: Qt.rgba(loader.drawColor.r, loader.drawColor.g, loader.drawColor.b, 0.2)
                }

                AppIcon {
                    anchors.centerIn: parent
                    name: "sync"
                    size: 26
                    color: loader.cardColor
                    NumberAnimation on opacity {
                        from: 0.4
                        to: 1.0
                        duration: 1400
                        easing.type: Easing.InOutQuad
                        loops: Animation.Infinite
                        running: loader.visible
                    }
                }
            }

            Label {
                objectName: "fancyLoaderMessage"
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: loader.message
                color: loader.drawColor
                font.weight: Font.DemiBold
            }
        }
    }
}
