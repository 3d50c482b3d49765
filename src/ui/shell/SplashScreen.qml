import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallovan

// The brand for three seconds, then the introduction (until it was seen) or the main screen.
Page {
    id: splash
    objectName: "splashScreen"
    // What a screen reader calls the screen (a page draws no title of its own).
    title: "Tallovan"

    property alias durationMs: splashState.durationMs
    signal finished(bool showOnboarding)

    SplashScreenState {
        id: splashState
        onFinished: showOnboarding => splash.finished(showOnboarding)
    }

    background: Rectangle {
        color: AppPalette.brand
    }

    // The logo scales in with a slight overshoot over the whole run; everything fades in over
    // the first half. The run and the three seconds start with the first frame that draws the logo:
    // a slow start must not spend them on a blank band.
    property real logoScale: 0.8
    property real fade: 0
    property bool started: false
    signal logoShown()
    Connections {
        target: splash.Window.window
        enabled: !splash.started && (logo.status === Image.Ready || logo.status === Image.Error)
        function onFrameSwapped() {
            splash.started = true
            splash.logoShown()
            intro.start()
            splashState.start()
        }
    }
    ParallelAnimation {
        id: intro
        NumberAnimation {
            target: splash
            property: "logoScale"
            from: 0.8
            to: 1.0
            duration: 1500
            easing.type: Easing.OutBack
        }
        NumberAnimation {
            target: splash
            property: "fade"
            from: 0
            to: 1
            duration: 750
            easing.type: Easing.InQuad
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 16
        Rectangle {
            objectName: "splashLogo"
            Layout.alignment: Qt.AlignHCenter
            width: 140
            height: 140
            radius: 70
            color: AppPalette.onBrand
            scale: splash.logoScale
            opacity: splash.fade
            Image {
                id: logo
                anchors.centerIn: parent
                width: 96
                height: 96
                source: "qrc:/assets/logo.png"
                sourceSize.width: 192
                sourceSize.height: 192
                smooth: true
            }
        }
        Label {
            objectName: "splashTitle"
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            text: "Tallovan"
            color: AppPalette.onBrand
            font.family: "Play"
            font.bold: true
            font.pixelSize: 40
            opacity: splash.fade
        }
        Label {
            objectName: "splashTagline"
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            text: "Simple • Smart • Secure"
            color: AppPalette.onBrandMuted
            font.pixelSize: 16
            opacity: splash.fade
        }
    }

    ProgressBar {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 64
        width: Math.min(parent.width * 0.5, 240)
        indeterminate: true
        opacity: splash.fade
        Material.accent: AppPalette.onBrand
    }
}
