import QtQuick
import Tallovan

// The background of our dialogs: Material's elevated one vanishes under the software renderer.
Rectangle {
    radius: 8
    color: AppPalette.surface
    border.color: AppPalette.border
}
