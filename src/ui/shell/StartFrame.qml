import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallovan

// The window's first frame while the services start and the screens are built: the splash
// screen's brand ground, or the main screen's bands around its progress indicator. Only plain
// items, so that the window can be shown before any screen's types are loaded.
Item {
    id: frame
    objectName: "startFrame"

    property bool splash: false

    Rectangle {
        anchors.fill: parent
        color: frame.splash ? AppPalette.brand : AppPalette.background
    }
    Rectangle {
        id: band
        visible: !frame.splash
        width: parent.width
        height: 120
        color: AppPalette.brand
    }
    Rectangle {
        id: bottomBand
        visible: !frame.splash
        width: parent.width
        height: Math.max(44, frame.height * 0.08)
        anchors.bottom: parent.bottom
        color: AppPalette.brand
    }
    BusyIndicator {
        visible: !frame.splash
        running: visible
        x: (frame.width - width) / 2
        y: band.height + (frame.height - band.height - bottomBand.height - height) / 2
    }
}
