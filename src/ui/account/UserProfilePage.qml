import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Tallovan

// The profile screen: the signed-in user's picture, name, address and age of the account, and
// the account actions. Everything shown comes from the AuthController and follows its changes.
Page {
    id: page
    // What a screen reader calls the screen (a page draws no title of its own).
    title: "Profile"
    // On the navy gradient the focus ring takes the band's colour; the form's card says otherwise.
    readonly property bool focusOnBrand: true
    objectName: "userProfilePage"

    readonly property alias screen: profileState
    readonly property bool active: page.StackView.status === StackView.Active || page.StackView.view === null
    // Open dialogs of this screen, for tests.
    readonly property alias editNameDialog: editNameDialog
    readonly property alias logoutDialog: logoutDialog
    readonly property alias deleteDialog: deleteDialog
    readonly property alias imageChooser: imageChooser

    // Shows a message on the screen this one returns to (given by the opener): "Account successfully
    // deleted" must outlive this screen.
    property var showOnReturn: null

    // Closes the screen; `farewell` (when not empty) goes to the screen it returns to.
    function close(farewell) {
        if (farewell && typeof showOnReturn === "function")
            showOnReturn.call(null, farewell)
        if (page.StackView.view)
            page.StackView.view.pop()
    }

    UserProfilePageState {
        id: profileState
        onMessageRequested: (text, durationMs, darkBlue) => messageBar.show(text, durationMs, darkBlue)
        onCloseRequested: farewell => page.close(farewell)
    }

    focus: true
    Keys.onBackPressed: page.close("")
    Keys.onEscapePressed: page.close("")

    background: Rectangle {
        color: AppPalette.background
    }

    header: Rectangle {
        implicitHeight: 220
        gradient: Gradient {
            GradientStop { position: 0; color: AppPalette.accountTop }
            GradientStop { position: 1; color: AppPalette.accountBottom }
        }

        ToolButton {
            objectName: "profileBackButton"
            x: 4
            y: 4
            Accessible.name: "Back"
            contentItem: AppIcon { name: "back"; color: AppPalette.onBrand }
            onClicked: page.close("")
        }
        Label {
            objectName: "profileTitle"
            textFormat: Text.PlainText
            text: "Profile"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 14
            font.pixelSize: 20
            font.bold: true
            color: AppPalette.onBrand
        }

        // The picture: a white rim 3 wide around a circle of radius 50, a camera button at its
        // lower right, and the busy layer over it while the controller works.
        Item {
            id: picture
            width: 106
            height: 106
            anchors.horizontalCenter: parent.horizontalCenter
            y: 70
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "white"
            }
            Rectangle {
                anchors.fill: parent
                anchors.margins: 3
                radius: width / 2
                color: AppPalette.badge
                AppIcon {
                    objectName: "profilePlaceholder"
                    anchors.centerIn: parent
                    visible: !photo.ready
                    name: "person"
                    size: 56
                    color: AppPalette.onBadge
                }
                RoundPicture {
                    id: photo
                    objectName: "profilePhoto"
                    anchors.fill: parent
                    source: AuthController.photoUrl
                }
                Rectangle {
                    objectName: "profileBusy"
                    anchors.fill: parent
                    radius: width / 2
                    visible: AuthController.isLoading
                    color: AppPalette.dim
                    BusyIndicator {
                        anchors.centerIn: parent
                        running: parent.visible
                        Material.accent: "white"
                    }
                }
            }
            Rectangle {
                width: 36
                height: 36
                radius: 18
                x: parent.width - width + 2
                y: parent.height - height + 2
                color: "white"
                border.color: AppPalette.border
                ToolButton {
                    objectName: "cameraButton"
                    anchors.fill: parent
                    padding: 0
                    Accessible.name: "Change the picture"
                    contentItem: AppIcon { name: "camera"; size: 20; color: AppPalette.brand }
                    onClicked: imageChooser.open()
                }
            }
        }
    }

    component SectionHeader: Label {
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.bold: true
        color: AppPalette.muted
        Layout.topMargin: 16
        Layout.leftMargin: 4
    }

    component MenuCard: Pane {
        readonly property bool focusOnBrand: false
        Layout.fillWidth: true
        padding: 0
        background: Rectangle {
            radius: 12
            color: AppPalette.card
            border.color: AppPalette.border
        }
    }

    component ActionRow: ItemDelegate {
        id: row
        property string iconName
        property color tint: AppPalette.onBackground
        Layout.fillWidth: true
        implicitHeight: 56
        contentItem: RowLayout {
            spacing: 14
            AppIcon { name: row.iconName; color: row.tint }
            Label {
                textFormat: Text.PlainText
                text: row.text
                color: row.tint
                font.pixelSize: 15
                Layout.fillWidth: true
            }
            AppIcon { name: "chevron_right"; color: AppPalette.muted }
        }
    }

    component RowDivider: Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 52
        implicitHeight: 1
        color: AppPalette.border
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: body.implicitHeight + 32
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: body
            width: Math.min(flick.width - 32, 560)
            x: (flick.width - width) / 2
            y: 8
            spacing: 8

            SectionHeader { text: "Account" }
            MenuCard {
                RowLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.margins: 16
                    spacing: 14
                    AppIcon {
                        name: "person"
                        color: AppPalette.accent
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 16
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 12
                        Layout.bottomMargin: 12
                        spacing: 2
                        RowLayout {
                            Layout.fillWidth: true
                            Label {
                                objectName: "profileName"
                                textFormat: Text.PlainText
                                text: AuthController.displayName !== "" ? AuthController.displayName : "User"
                                font.bold: true
                                font.pixelSize: 17
                                color: AppPalette.onBackground
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            ToolButton {
                                objectName: "editNameButton"
                                Accessible.name: "Edit the name"
                                contentItem: AppIcon { name: "edit"; size: 20; color: AppPalette.accent }
                                onClicked: editNameDialog.ask(AuthController.displayName)
                            }
                        }
                        Label {
                            objectName: "profileEmail"
                            textFormat: Text.PlainText
                            visible: AuthController.email !== ""
                            text: AuthController.email
                            color: AppPalette.muted
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Label {
                            objectName: "memberSince"
                            textFormat: Text.PlainText
                            visible: AuthController.memberSince !== ""
                            text: "Member Since: " + AuthController.memberSince
                            font.pixelSize: 12
                            font.italic: true
                            color: AppPalette.muted
                        }
                    }
                }
            }

            SectionHeader { text: "Actions" }
            MenuCard {
                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 0
                    ActionRow {
                        objectName: "backToHomeRow"
                        text: "Back to Home"
                        iconName: "home"
                        onClicked: page.close("")
                    }
                    RowDivider {}
                    ActionRow {
                        objectName: "logoutRow"
                        text: "Logout"
                        iconName: "logout"
                        tint: AppPalette.error
                        onClicked: logoutDialog.open()
                    }
                    RowDivider {}
                    ActionRow {
                        objectName: "deleteAccountRow"
                        text: "Delete Account"
                        iconName: "delete_forever"
                        tint: AppPalette.dangerDeep
                        onClicked: deleteDialog.open()
                    }
                }
            }
        }
    }

    // The edit-name dialog: a brand title band, the name field, Cancel and Save Changes.
    AppDialog {
        id: editNameDialog
        objectName: "editNameDialog"
        property string currentName

        function ask(name) {
            currentName = name
            nameInput.text = name
            open()
        }

        onOpened: nameInput.forceActiveFocus()

        header: DialogTitle {
            iconName: "person"
            text: "Edit Name"
        }
        contentItem: RowLayout {
            spacing: 8
            AppIcon {
                name: "edit"
                color: AppPalette.muted
            }
            FormField {
                id: nameInput
                objectName: "nameInput"
                label: "Full Name"
                Layout.fillWidth: true
                inputMethodHints: Qt.ImhNone
                // Each word starts with a capital, as it is typed.
                onTextEdited: {
                    const fixed = text.replace(/(^|\s)(\S)/g, (m, space, first) => space + first.toUpperCase())
                    if (fixed !== text) {
                        const at = cursorPosition
                        text = fixed
                        cursorPosition = at
                    }
                }
                onAccepted: editButtons.confirmed()
            }
        }
        footer: DialogButtons {
            id: editButtons
            confirmText: "Save Changes"
            cancelName: "cancelEditNameButton"
            confirmName: "saveNameButton"
            onCancelled: editNameDialog.close()
            onConfirmed: {
                editNameDialog.close()
                profileState.saveName(nameInput.text, editNameDialog.currentName)
            }
        }
    }

    ConfirmDialog {
        id: logoutDialog
        objectName: "logoutDialog"
        title: "Logout"
        iconName: "logout"
        text: "Are you sure you want to sign out from your account?"
        confirmText: "Logout"
        destructive: true
        cancelName: "cancelLogoutButton"
        confirmName: "confirmLogoutButton"
        onAccepted: {
            if (page.active)
                profileState.signOut()
        }
    }

    ConfirmDialog {
        id: deleteDialog
        objectName: "deleteAccountDialog"
        title: "Delete Account?"
        titleColor: AppPalette.error
        iconName: "delete_forever"
        text: "This action is permanent. All your data, expenses, and records will be deleted forever. This cannot be undone."
        confirmText: "Delete Everything"
        destructive: true
        cancelName: "cancelDeleteAccountButton"
        confirmName: "confirmDeleteAccountButton"
        onAccepted: {
            if (page.active)
                profileState.deleteAccount()
        }
    }

    FileDialog {
        id: imageChooser
        objectName: "imageChooser"
        title: "Choose a picture"
        nameFilters: ["Images (*.jpg *.jpeg *.png *.gif *.bmp *.webp)"]
        onAccepted: profileState.uploadImage(selectedFile)
    }

    MessageBar {
        id: messageBar
    }
}
