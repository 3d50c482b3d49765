import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallovan

// The main screen's navigation drawer: the other screens, the account, the theme, the privacy page,
// the maker's other applications and the version.
Drawer {
    id: drawer
    objectName: "drawer"

    property ShellState shell
    property MyAppState appState
    property string appVersion

    // A screen opened over the main screen hides the drawer without closing it for the user: it is
    // shown again, already open, when the main screen comes back. (A drawer left on the overlay
    // would cover the new screen.)
    property bool hiddenBehind: false
    property bool instant: false
    function hideBehind() {
        if (!visible)
            return
        chosenEntry = activeFocusEntry()
        hiddenBehind = true
        closeNow()
    }
    function activeFocusEntry() {
        const item = contentItem.Window.activeFocusItem
        return item && item.objectName.endsWith("Entry") ? item : null
    }
    function showAgain() {
        if (!hiddenBehind)
            return
        hiddenBehind = false
        instant = true
        open()
    }
    // The dim layer's opacity follows only changes of the position, and a close without an exit
    // transition leaves the position at 1: the next opening (a move from 1 to 1) would leave its new
    // dim transparent. The position is put back by hand.
    function closeNow() {
        instant = true
        close()
        position = 0
    }
    // The entry that opened a screen has the focus again when the drawer comes back with the main
    // screen; otherwise the first entry. Given once the opening has settled (the screen coming
    // back takes the focus back first), and drawn: taken away and given again so that it counts
    // as coming from the keys.
    property Item chosenEntry: null
    function focusEntry() {
        let entry = sheetsEntry as Item
        if (chosenEntry)
            entry = chosenEntry
        chosenEntry = null
        if (entry.activeFocus)
            flick.forceActiveFocus()
        entry.forceActiveFocus(Qt.TabFocusReason)
    }
    Timer {
        id: focusLater
        interval: 0
        onTriggered: drawer.focusEntry()
    }
    onOpened: {
        instant = false
        focusLater.start()
    }
    onClosed: instant = false
    // An instant opening is still a transition (of no length): the position must move for the dim
    // layer, made anew at each opening, to take its opacity.
    enter: instant ? jump : slideIn
    exit: instant ? null : slideOut
    readonly property Transition jump: Transition {
        NumberAnimation { duration: 0 }
    }
    readonly property Transition slideIn: Transition {
        SmoothedAnimation { velocity: 5 }
    }
    readonly property Transition slideOut: Transition {
        SmoothedAnimation { velocity: 5 }
    }

    signal sheetsRequested()
    signal cashBookRequested()
    signal insightsRequested()
    signal accountRequested()
    signal importExportRequested()
    signal restoreRequested()

    edge: Qt.LeftEdge
    padding: 0
    // The keys go to the entries while it is open: Tab, Up and Down move, Return and Space choose.
    focus: true
    background: Rectangle {
        color: AppPalette.surface
    }
    // The palette's dim, as behind dialogs (the style's own would lighten a dark screen).
    Overlay.modal: Rectangle {
        objectName: "drawerDim"
        color: AppPalette.dim
    }

    component Entry: ItemDelegate {
        id: entry
        property string iconName
        property bool marked: false
        Layout.fillWidth: true
        leftPadding: 16
        focusPolicy: Qt.StrongFocus
        Accessible.name: text.trim()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
        Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
        background: Rectangle {
            color: entry.down || entry.hovered || entry.visualFocus ? AppPalette.highlight : "transparent"
        }
        contentItem: RowLayout {
            spacing: 20
            AppIcon {
                visible: entry.iconName !== ""
                name: entry.iconName
                color: AppPalette.accent
            }
            Label {
                textFormat: Text.PlainText
                text: entry.text
                color: AppPalette.onSurface
                font.pixelSize: 15
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            // The current theme's entry ends in a small filled circle.
            Rectangle {
                objectName: "themeDot"
                visible: entry.marked
                width: 10
                height: 10
                radius: 5
                color: AppPalette.accent
            }
        }
    }

    // A theme entry: one of a choice of three, the current one checked (for screen readers too),
    // drawn with the small filled circle at its end.
    component ThemeEntry: RadioDelegate {
        id: themeEntry
        property string iconName
        property bool marked: false
        signal chosen()
        Layout.fillWidth: true
        leftPadding: 16
        focusPolicy: Qt.StrongFocus
        checked: marked
        // The state decides: a click chooses, the theme then marks the entry.
        onClicked: {
            chosen()
            checked = Qt.binding(() => themeEntry.marked)
        }
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
        Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
        background: Rectangle {
            color: themeEntry.down || themeEntry.hovered || themeEntry.visualFocus ? AppPalette.highlight : "transparent"
        }
        indicator: Rectangle {
            objectName: "themeDot"
            x: themeEntry.width - width - 16
            y: (themeEntry.height - height) / 2
            visible: themeEntry.checked
            width: 10
            height: 10
            radius: 5
            color: AppPalette.accent
        }
        contentItem: RowLayout {
            spacing: 20
            AppIcon {
                name: themeEntry.iconName
                color: AppPalette.accent
            }
            Label {
                textFormat: Text.PlainText
                text: themeEntry.text
                color: AppPalette.onSurface
                font.pixelSize: 15
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }

    contentItem: Flickable {
        id: flick
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // Shown for as long as the entries are taller than the window (the version line at 720 px).
        ScrollBar.vertical: ScrollBar {
            objectName: "drawerScrollBar"
            policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }
        FocusFollower { flickable: flick }

        // The main screen's keys for the other screens, also while the drawer is open (as it is
        // when the main screen comes back from one of them): the open drawer, being modal, keeps
        // the screen's own shortcuts from the keys.
        Shortcut {
            sequence: "Ctrl+Shift+S"
            enabled: drawer.opened
            onActivated: drawer.sheetsRequested()
        }
        Shortcut {
            sequence: "Ctrl+Shift+C"
            enabled: drawer.opened
            onActivated: drawer.cashBookRequested()
        }
        Shortcut {
            sequence: "Ctrl+I"
            enabled: drawer.opened
            onActivated: drawer.insightsRequested()
        }

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0

            // The header: the brand while nobody is signed in, the user while someone is.
            Item {
                objectName: "drawerHeader"
                Layout.fillWidth: true
                implicitHeight: 180

                // The header's diagonal gradient, from the top-left to the bottom-right corner:
                // a vertical gradient turned onto that diagonal, as long as the diagonal. (A Shape
                // would do it directly, but Qt Quick's software renderer of shapes can crash when the
                // drawer leaves and re-enters the scene.)
                Item {
                    id: headerBackground
                    anchors.fill: parent
                    clip: true
                    readonly property real diagonal: Math.sqrt(width * width + height * height)
                    Rectangle {
                        width: headerBackground.diagonal
                        height: headerBackground.diagonal
                        anchors.centerIn: parent
                        rotation: -Math.atan2(headerBackground.width, headerBackground.height) * 180 / Math.PI
                        gradient: Gradient {
                            GradientStop { position: 0; color: AppPalette.headerStart }
                            GradientStop { position: 1; color: AppPalette.headerEnd }
                        }
                    }
                }

                ColumnLayout {
                    visible: !drawer.shell.signedIn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 20
                    spacing: 2
                    AppIcon {
                        name: "wallet"
                        size: 44
                        color: AppPalette.onHeader
                    }
                    Label {
                        objectName: "headerTitle"
                        textFormat: Text.PlainText
                        text: "Tallovan"
                        font.family: "Cookie"
                        font.pixelSize: 38
                        color: AppPalette.onHeader
                    }
                    Label {
                        objectName: "headerSubtitle"
                        textFormat: Text.PlainText
                        text: "Track your expenses"
                        color: AppPalette.onHeader
                        font.pixelSize: 14
                    }
                }

                ColumnLayout {
                    visible: drawer.shell.signedIn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 20
                    spacing: 6
                    // The picture in a white rim; a person icon when there is none (or it fails).
                    Rectangle {
                        objectName: "headerPicture"
                        width: 72
                        height: 72
                        radius: 36
                        color: AppPalette.onHeader
                        Rectangle {
                            anchors.fill: parent
                            anchors.margins: 3
                            radius: width / 2
                            color: AppPalette.headerStart
                            AppIcon {
                                objectName: "headerPlaceholder"
                                anchors.centerIn: parent
                                visible: !picture.ready
                                name: "person"
                                size: 40
                                color: AppPalette.onHeader
                            }
                            // Cut to the circle (an item's clip is its rectangle).
                            RoundPicture {
                                id: picture
                                objectName: "headerPhoto"
                                anchors.fill: parent
                                source: drawer.shell.userPhotoUrl
                            }
                        }
                    }
                    Label {
                        objectName: "headerUserName"
                        textFormat: Text.PlainText
                        text: drawer.shell.userName
                        color: AppPalette.onHeader
                        font.pixelSize: 17
                        font.bold: true
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Layout.fillWidth: true
                    }
                    Rectangle {
                        visible: drawer.shell.userEmail !== ""
                        color: AppPalette.headerChip
                        radius: height / 2
                        implicitHeight: emailLabel.implicitHeight + 8
                        implicitWidth: emailLabel.implicitWidth + 20
                        Layout.maximumWidth: parent.width
                        Label {
                            id: emailLabel
                            objectName: "headerEmail"
                            textFormat: Text.PlainText
                            anchors.fill: parent
                            anchors.leftMargin: 10
                            anchors.rightMargin: 10
                            verticalAlignment: Text.AlignVCenter
                            text: drawer.shell.userEmail
                            color: AppPalette.onHeader
                            font.pixelSize: 13
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                }
            }

            Entry {
                id: sheetsEntry
                objectName: "sheetsEntry"
                text: " Sheets"
                iconName: "note"
                onClicked: drawer.sheetsRequested()
            }
            Entry {
                objectName: "cashBookEntry"
                text: " Credit / Debit"
                iconName: "account_balance"
                onClicked: drawer.cashBookRequested()
            }
            Entry {
                objectName: "insightsEntry"
                text: " Insights"
                iconName: "bar_chart"
                onClicked: drawer.insightsRequested()
            }
            Entry {
                objectName: "importExportEntry"
                text: " Import / Export…"
                iconName: "sync"
                onClicked: drawer.importExportRequested()
            }
            Entry {
                objectName: "restoreEntry"
                text: " Restore from backup…"
                iconName: "restore"
                onClicked: drawer.restoreRequested()
            }
            MenuSeparator {
                visible: accountEntry.visible
                Layout.fillWidth: true
            }
            Entry {
                id: accountEntry
                objectName: "accountEntry"
                visible: drawer.shell.showAccountEntry
                text: drawer.shell.signedIn ? "Account" : "Sign In"
                iconName: drawer.shell.signedIn ? "account_circle" : "login"
                onClicked: drawer.accountRequested()
            }
            MenuSeparator {
                Layout.fillWidth: true
            }
            ThemeEntry {
                objectName: "lightModeEntry"
                text: "Light Mode"
                iconName: "light_mode"
                marked: drawer.appState !== null && drawer.appState.themeMode === MyAppState.Light
                onChosen: drawer.chooseTheme(MyAppState.Light)
            }
            ThemeEntry {
                objectName: "darkModeEntry"
                text: "Dark Mode"
                iconName: "dark_mode"
                marked: drawer.appState !== null && drawer.appState.themeMode === MyAppState.Dark
                onChosen: drawer.chooseTheme(MyAppState.Dark)
            }
            ThemeEntry {
                objectName: "systemModeEntry"
                text: "System Default"
                iconName: "system_mode"
                marked: drawer.appState !== null && drawer.appState.themeMode === MyAppState.System
                onChosen: drawer.chooseTheme(MyAppState.System)
            }
            MenuSeparator {
                Layout.fillWidth: true
            }
            Entry {
                objectName: "monthlyBudgetEntry"
                text: drawer.shell.monthlyBudgetText === "" ? "Monthly budget…"
                                                            : "Monthly budget: " + drawer.shell.monthlyBudgetText + "…"
                iconName: "payments"
                onClicked: drawer.openBudgetDialog()
            }
            MenuSeparator {
                visible: remindWhenClosedSwitch.visible
                Layout.fillWidth: true
            }
            SwitchDelegate {
                id: remindWhenClosedSwitch
                objectName: "remindWhenClosedSwitch"
                visible: drawer.shell.showRemindWhenClosed
                Layout.fillWidth: true
                leftPadding: 16
                text: "Remind me even when Tallovan is closed"
                checked: drawer.shell.remindWhenClosed
                enabled: !drawer.shell.remindWhenClosedBusy
                focusPolicy: Qt.StrongFocus
                Keys.onReturnPressed: remindWhenClosedSwitch.turn()
                Keys.onEnterPressed: remindWhenClosedSwitch.turn()
                Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                contentItem: Label {
                    textFormat: Text.PlainText
                    text: remindWhenClosedSwitch.text
                    color: AppPalette.onSurface
                    font.pixelSize: 15
                    wrapMode: Text.WordWrap
                    rightPadding: remindWhenClosedSwitch.indicator.width + remindWhenClosedSwitch.spacing
                    verticalAlignment: Text.AlignVCenter
                }
                // Return does what Space and a click do.
                function turn() {
                    toggle()
                    toggled()
                }
                onToggled: {
                    drawer.shell.setRemindWhenClosed(checked)
                    // The state decides, and takes the switch back if the change fails.
                    checked = Qt.binding(() => drawer.shell.remindWhenClosed)
                }
            }
            MenuSeparator {
                Layout.fillWidth: true
            }
            Entry {
                objectName: "privacyEntry"
                text: "Privacy Policy"
                iconName: "security"
                onClicked: drawer.shell._launchURL(drawer.shell.privacyPolicyUrl, false)
            }
            Entry {
                id: otherAppsEntry
                objectName: "otherAppsEntry"
                property bool expanded: false
                visible: drawer.shell.showOtherApps
                text: "Other Apps"
                iconName: "apps"
                onClicked: expanded = !expanded
                AppIcon {
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    name: otherAppsEntry.expanded ? "expand_less" : "expand_more"
                    color: AppPalette.muted
                }
            }
            // qmllint disable unqualified
            Repeater {
                model: otherAppsEntry.visible && otherAppsEntry.expanded ? drawer.shell.otherApps : null
                Entry {
                    required property int index
                    required property string caption
                    required property string url
                    required property bool checkFirst
                    objectName: "otherApp_" + index
                    leftPadding: 56
                    text: caption
                    onClicked: drawer.shell._launchURL(url, checkFirst)
                }
            }
            // qmllint enable unqualified

            Label {
                objectName: "versionLabel"
                textFormat: Text.PlainText
                text: "Version: " + drawer.appVersion
                color: AppPalette.muted
                font.pixelSize: 13
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                Layout.bottomMargin: 16
            }
        }
    }

    function chooseTheme(mode) {
        appState._changeThemeMode(mode)
        close()
    }

    // The budget is asked over the main screen; the drawer closes behind it, as after a theme.
    MonthlyBudgetDialog {
        id: budgetDialog
        shell: drawer.shell
    }
    function openBudgetDialog() {
        close()
        budgetDialog.openFresh()
    }
}
