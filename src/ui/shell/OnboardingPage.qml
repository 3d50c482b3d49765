import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallovan

// The four-page introduction, shown until it is finished or skipped once.
Page {
    id: page
    objectName: "onboardingPage"
    // What a screen reader calls the screen (a page draws no title of its own).
    title: "Introduction"

    property alias onboardingState: onboarding
    signal finished()

    OnboardingPageState {
        id: onboarding
        onImportantNoteRequested: noteDialog.open()
        onFinished: page.finished()
    }

    function forward() {
        if (onboarding.lastPage)
            onboarding.completeOnboarding()
        else
            pages.currentIndex = onboarding.currentPage + 1
    }
    function back() {
        if (onboarding.currentPage > 0)
            pages.currentIndex = onboarding.currentPage - 1
    }

    focus: true
    StackView.onActivated: forceActiveFocus()
    Component.onCompleted: forceActiveFocus()
    Keys.onRightPressed: page.forwardPage()
    Keys.onLeftPressed: page.back()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_PageDown) {
            page.forwardPage()
        } else if (event.key === Qt.Key_PageUp) {
            page.back()
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            page.forward()
        } else if (event.key === Qt.Key_Escape) {
            onboarding.completeOnboarding()
        } else {
            return
        }
        event.accepted = true
    }
    // Right and Page Down only turn pages; Enter (like the button) also finishes on the last one.
    function forwardPage() {
        if (!onboarding.lastPage)
            pages.currentIndex = onboarding.currentPage + 1
    }

    background: Rectangle {
        color: AppPalette.background
    }

    ListView {
        id: pages
        objectName: "onboardingPages"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: bottomBar.top
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: 400
        highlightMoveVelocity: -1
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: onboarding.pages
        onCurrentIndexChanged: onboarding.currentPage = currentIndex

        // qmllint disable unqualified
        delegate: Item {
            id: pageItem
            required property int index
            required property string title
            required property string description
            required property string icon
            required property string image
            width: pages.width
            height: pages.height

            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width - 64, 520)
                spacing: 16
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    readonly property real side: Math.max(120, Math.min(pageItem.width - 64, pageItem.height - 260, 300))
                    implicitWidth: side
                    implicitHeight: side
                    radius: 24
                    color: AppPalette.panel
                    clip: true
                    Image {
                        anchors.fill: parent
                        source: pageItem.image
                        sourceSize.width: 512
                        sourceSize.height: 512
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                    }
                }
                AppIcon {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 8
                    name: pageItem.icon
                    size: 40
                    color: AppPalette.dark ? AppPalette.accent : AppPalette.brand
                }
                Label {
                    objectName: "onboardingTitle_" + pageItem.index
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: pageItem.title
                    color: AppPalette.onBackground
                    font.family: "Play"
                    font.bold: true
                    font.pixelSize: 26
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                }
                Label {
                    objectName: "onboardingDescription_" + pageItem.index
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: pageItem.description
                    color: AppPalette.muted
                    font.pixelSize: 16
                    lineHeight: 1.2
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                }
            }
        }
        // qmllint enable unqualified
    }

    Item {
        id: bottomBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 88

        Button {
            id: skipButton
            objectName: "skipButton"
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            flat: true
            text: "Skip"
            focusPolicy: Qt.NoFocus
            onClicked: onboarding.completeOnboarding()
            contentItem: Label {
                textFormat: Text.PlainText
                text: skipButton.text
                color: AppPalette.muted
                font.pixelSize: 16
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }

        Row {
            objectName: "pageDots"
            anchors.centerIn: parent
            spacing: 8
            // qmllint disable unqualified
            Repeater {
                model: onboarding.pageCount
                Rectangle {
                    required property int index
                    readonly property bool current: index === onboarding.currentPage
                    objectName: "dot_" + index
                    width: current ? 30 : 10
                    height: 10
                    radius: 5
                    color: current ? (AppPalette.dark ? AppPalette.accent : AppPalette.brand) : AppPalette.dotInactive
                    Behavior on width {
                        NumberAnimation { duration: 300 }
                    }
                    Behavior on color {
                        ColorAnimation { duration: 300 }
                    }
                }
            }
            // qmllint enable unqualified
        }

        RoundButton {
            id: forwardButton
            objectName: "forwardButton"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 60
            height: 60
            focusPolicy: Qt.NoFocus
            Accessible.name: onboarding.lastPage ? "Finish" : "Next page"
            onClicked: page.forward()
            background: Rectangle {
                radius: width / 2
                color: AppPalette.brand
            }
            // The arrow turns into a tick on the last page.
            contentItem: Item {
                AppIcon {
                    objectName: "forwardArrow"
                    anchors.centerIn: parent
                    name: "forward"
                    color: AppPalette.onBrand
                    opacity: onboarding.lastPage ? 0 : 1
                    rotation: onboarding.lastPage ? 90 : 0
                    Behavior on opacity {
                        NumberAnimation { duration: 400; easing.type: Easing.InOutQuad }
                    }
                    Behavior on rotation {
                        NumberAnimation { duration: 400; easing.type: Easing.InOutQuad }
                    }
                }
                AppIcon {
                    objectName: "forwardTick"
                    anchors.centerIn: parent
                    name: "check"
                    color: AppPalette.onBrand
                    opacity: onboarding.lastPage ? 1 : 0
                    scale: onboarding.lastPage ? 1 : 0.5
                    Behavior on opacity {
                        NumberAnimation { duration: 400; easing.type: Easing.InOutQuad }
                    }
                    Behavior on scale {
                        NumberAnimation { duration: 400; easing.type: Easing.InOutQuad }
                    }
                }
            }
        }
    }

    // Phones only: where the data lives, before the main screen.
    Popup {
        id: noteDialog
        objectName: "importantNoteDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 360, 400)
        modal: true
        focus: true
        closePolicy: Popup.NoAutoClose
        padding: 0
        Overlay.modal: Rectangle {
            color: AppPalette.dim
        }
        background: DialogFrame {}
        contentItem: ColumnLayout {
            spacing: 0
            Keys.onReturnPressed: understandButton.clicked()
            Keys.onEnterPressed: understandButton.clicked()
            DialogTitle {
                Layout.fillWidth: true
                iconName: "warning"
                text: "Important Note"
            }
            Label {
                objectName: "importantNoteText"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.margins: 20
                text: "Any data you add is saved only on your device. If you delete the app or clear data, your information will be lost forever."
                color: AppPalette.onSurface
                font.pixelSize: 15
                wrapMode: Text.WordWrap
            }
            Button {
                id: understandButton
                objectName: "understandButton"
                Layout.alignment: Qt.AlignRight
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                text: "Understand"
                focus: true
                onClicked: {
                    noteDialog.close()
                    page.finished()
                }
                background: Rectangle {
                    radius: 4
                    color: AppPalette.accent
                }
                contentItem: Label {
                    textFormat: Text.PlainText
                    text: understandButton.text
                    color: AppPalette.onAccent
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
