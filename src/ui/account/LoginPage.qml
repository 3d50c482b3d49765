import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallovan

// The login screen: sign in with e-mail and password, create an account, or continue with Google.
// A successful sign-in replaces this screen with the profile screen.
Page {
    id: page
    // What a screen reader calls the screen (a page draws no title of its own).
    title: loginState.isLogin ? "Sign in" : "Create an account"
    // On the navy gradient the focus ring takes the band's colour; the form's card says otherwise.
    readonly property bool focusOnBrand: true
    objectName: "loginPage"

    readonly property alias screen: loginState
    // The profile screen that takes this one's place after a sign-in: a component or a file's
    // address given by the opener (either outlives this screen); this screen's own one otherwise.
    property var profileComponent: ownProfilePage
    // Passed on to the profile screen (see UserProfilePage.showOnReturn).
    property var showOnReturn: null
    readonly property bool active: page.StackView.status === StackView.Active || page.StackView.view === null

    function back() {
        if (!loginState.isLogin)
            loginState._toggleMode()
        else if (page.StackView.view)
            page.StackView.view.pop()
    }
    function submit() {
        loginState._handleEmailAuth(nameField.text, emailField.text, passwordField.text)
    }

    LoginPageState {
        id: loginState
        onModeChanged: fadeIn.restart()
        onSucceeded: {
            if (page.StackView.view)
                page.StackView.view.replace(page, page.profileComponent,
                                             {"showOnReturn": page.showOnReturn})
        }
        onMessageRequested: (text, durationMs, danger) => messageBar.show(text, durationMs, false,
                                                                          {"danger": danger})
    }

    focus: true
    Keys.onBackPressed: page.back()
    Keys.onEscapePressed: page.back()

    background: Rectangle {
        gradient: Gradient {
            GradientStop { position: 0; color: AppPalette.accountTop }
            GradientStop { position: 1; color: AppPalette.accountBottom }
        }
    }

    // One input of the form: icon, text and the message of its rule under it.
    component AccountField: ColumnLayout {
        id: field
        property alias text: input.text
        property int echoMode: TextInput.Normal
        property int inputMethodHints: Qt.ImhNone
        property string label
        property string iconName
        property string error
        property alias trailing: trailingSlot.data
        // Return in the field: the main button's action.
        signal submitted()
        spacing: 2
        Layout.fillWidth: true
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            AppIcon {
                name: field.iconName
                color: AppPalette.muted
                Layout.alignment: Qt.AlignVCenter
            }
            FormField {
                id: input
                objectName: field.objectName + "Input"
                label: field.label
                echoMode: field.echoMode
                inputMethodHints: field.inputMethodHints
                Layout.fillWidth: true
                onAccepted: field.submitted()
            }
            Item {
                id: trailingSlot
                implicitWidth: childrenRect.width
                implicitHeight: childrenRect.height
                Layout.alignment: Qt.AlignVCenter
            }
        }
        Label {
            objectName: field.objectName + "Error"
            textFormat: Text.PlainText
            visible: field.error !== ""
            text: field.error
            color: AppPalette.error
            font.pixelSize: 12
            Layout.leftMargin: 32
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 48
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ToolButton {
            objectName: "loginBackButton"
            x: 4
            y: 4
            Accessible.name: "Back"
            contentItem: AppIcon { name: "back"; color: AppPalette.onBrand }
            onClicked: page.back()
        }

        ColumnLayout {
            id: content
            width: Math.min(flick.width - 32, 420)
            x: (flick.width - width) / 2
            y: 24
            spacing: 12

            NumberAnimation on opacity {
                id: fadeIn
                from: 0
                to: 1
                duration: 800
                easing.type: Easing.InOutQuad
            }

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                implicitWidth: 72
                implicitHeight: 72
                radius: 36
                color: "white"
                Image {
                    anchors.centerIn: parent
                    source: "qrc:/assets/icon.svg"
                    sourceSize.width: 45
                    sourceSize.height: 45
                    width: 45
                    height: 45
                }
            }
            Label {
                objectName: "loginTitle"
                textFormat: Text.PlainText
                text: "Tallovan"
                font.family: "Cookie"
                font.pixelSize: 32
                font.bold: true
                font.letterSpacing: 1
                color: AppPalette.onBrand
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                objectName: "loginSubtitle"
                textFormat: Text.PlainText
                text: loginState.isLogin ? "Sign in to your account" : "Create a new account"
                color: AppPalette.onBrandMuted
                font.pixelSize: 16
                Layout.alignment: Qt.AlignHCenter
            }

            Pane {
                readonly property bool focusOnBrand: false
                Layout.fillWidth: true
                Layout.topMargin: 8
                padding: 20
                Material.background: AppPalette.surface
                Material.foreground: AppPalette.onSurface
                background: Rectangle {
                    radius: 16
                    color: AppPalette.surface
                    border.color: AppPalette.border
                }

                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 10

                    AccountField {
                        id: nameField
                        objectName: "nameField"
                        onSubmitted: page.submit()
                        visible: !loginState.isLogin
                        label: "Full Name"
                        iconName: "person"
                        error: loginState.nameError
                    }
                    AccountField {
                        id: emailField
                        objectName: "emailField"
                        onSubmitted: page.submit()
                        label: "Email Address"
                        iconName: "mail"
                        error: loginState.emailError
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                    }
                    AccountField {
                        id: passwordField
                        objectName: "passwordField"
                        onSubmitted: page.submit()
                        label: "Password"
                        iconName: "lock"
                        error: loginState.passwordError
                        echoMode: loginState.obscurePassword ? TextInput.Password : TextInput.Normal
                        trailing: ToolButton {
                            objectName: "passwordEye"
                            Accessible.name: loginState.obscurePassword ? "Show the password" : "Hide the password"
                            contentItem: AppIcon {
                                name: loginState.obscurePassword ? "visibility" : "visibility_off"
                                color: AppPalette.muted
                            }
                            onClicked: loginState.togglePasswordVisibility()
                        }
                    }

                    Button {
                        id: mainButton
                        objectName: "mainButton"
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        implicitHeight: 52
                        enabled: !AuthController.isLoading
                        text: loginState.isLogin ? "Sign In" : "Create Account"
                        onClicked: page.submit()
                        background: Rectangle {
                            radius: 10
                            color: AppPalette.accent
                            opacity: mainButton.enabled ? 1 : 0.6
                        }
                        contentItem: Item {
                            Label {
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                visible: !AuthController.isLoading
                                text: mainButton.text
                                font.bold: true
                                font.pixelSize: 16
                                color: AppPalette.onAccent
                            }
                            BusyIndicator {
                                objectName: "mainButtonBusy"
                                anchors.centerIn: parent
                                visible: AuthController.isLoading
                                running: visible
                                width: 28
                                height: 28
                                Material.accent: AppPalette.onAccent
                            }
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppPalette.border }
                        Label { text: "OR"; textFormat: Text.PlainText; color: AppPalette.muted; font.pixelSize: 12 }
                        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppPalette.border }
                    }

                    // A disabled button takes no hover: the tooltip hangs on this holder instead.
                    Item {
                        Layout.fillWidth: true
                        implicitHeight: 52
                        HoverHandler {
                            id: googleHover
                        }
                        ToolTip.visible: googleHover.hovered && !AuthController.googleConfigured
                        ToolTip.text: "Google sign-in is not configured"
                    Button {
                        id: googleButton
                        objectName: "googleButton"
                        anchors.fill: parent
                        enabled: !AuthController.isLoading && AuthController.googleConfigured
                        text: "Continue with Google"
                        onClicked: loginState._handleGoogleSignIn()
                        background: Rectangle {
                            radius: 10
                            color: AppPalette.surface
                            border.color: AppPalette.border
                            opacity: googleButton.enabled ? 1 : 0.6
                        }
                        contentItem: Item {
                            Row {
                                anchors.centerIn: parent
                                spacing: 10
                                Image {
                                    anchors.verticalCenter: parent.verticalCenter
                                    source: "qrc:/assets/icon.svg"
                                    sourceSize.width: 20
                                    sourceSize.height: 20
                                    width: 20
                                    height: 20
                                }
                                Label {
                                    textFormat: Text.PlainText
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: googleButton.text
                                    font.pixelSize: 15
                                    color: AppPalette.onSurface
                                    opacity: googleButton.enabled ? 1 : 0.6
                                }
                            }
                        }
                    }
                    }
                    Item {
                        Layout.fillWidth: true
                        implicitHeight: toggleRow.implicitHeight + 8
                        Row {
                            id: toggleRow
                            objectName: "toggleLine"
                            anchors.centerIn: parent
                            Label {
                                objectName: "toggleQuestion"
                                textFormat: Text.PlainText
                                text: loginState.isLogin ? "Don't have an account? " : "Already have an account? "
                                color: AppPalette.muted
                            }
                            Label {
                                objectName: "toggleAction"
                                textFormat: Text.PlainText
                                text: loginState.isLogin ? "Register now" : "Sign in"
                                font.bold: true
                                color: AppPalette.accent
                            }
                        }
                        MouseArea {
                            objectName: "toggleArea"
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: loginState._toggleMode()
                        }
                    }
                }
            }
        }
    }

    MessageBar {
        id: messageBar
    }

    Component {
        id: ownProfilePage
        UserProfilePage {}
    }
}
