import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallovan

// The search of the whole book (Ctrl+Shift+F from any screen): items by name across every date,
// their count and total, and a result's date opened for editing. Escape closes.
Popup {
    id: panel
    objectName: "searchPanel"

    property alias book: search.book
    property alias search: search

    signal dateOpened(string dateKey)

    function openPanel() {
        open()
        field.forceActiveFocus()
        field.selectAll()
    }

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: (parent.width - width) / 2
    y: 24
    width: Math.min(parent.width - 24, 640)
    height: Math.min(parent.height - 48, 560)
    padding: 12
    Overlay.modal: Rectangle {
        color: AppPalette.dim
    }
    background: Rectangle {
        color: AppPalette.surface
        radius: 12
        border.color: AppPalette.border
    }

    BookSearchState {
        id: search
        query: field.text
    }

    contentItem: ColumnLayout {
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            AppIcon { name: "search"; color: AppPalette.onSurface }
            TextField {
                id: field
                objectName: "searchPanelField"
                Layout.fillWidth: true
                placeholderText: "Search all items by name"
                Accessible.name: "Search all items by name"
                selectByMouse: true
                Keys.onDownPressed: if (results.count > 0) results.forceActiveFocus()
                Keys.onReturnPressed: if (results.count > 0) panel.dateOpened(search.results.dateKeyAt(0))
                Keys.onEnterPressed: if (results.count > 0) panel.dateOpened(search.results.dateKeyAt(0))
            }
            ToolButton {
                objectName: "closeSearchButton"
                Accessible.name: "Close search"
                contentItem: AppIcon { name: "cancel"; color: AppPalette.onSurface }
                onClicked: panel.close()
            }
        }
        Label {
            objectName: "searchPanelSummary"
            textFormat: Text.PlainText
            text: search.summary !== "" ? search.summary : "Type a name to find it on every date."
            color: search.summary !== "" ? AppPalette.onSurface : AppPalette.muted
            font.pixelSize: 14
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        SearchResultsList {
            id: results
            objectName: "searchPanelResults"
            model: search.results
            Layout.fillWidth: true
            Layout.fillHeight: true
            onOpened: key => panel.dateOpened(key)
        }
    }
}
