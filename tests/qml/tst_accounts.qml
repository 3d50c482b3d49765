import QtQuick
import QtQuick.Controls
import QtTest
import Tallovan

// The login and profile screens over the main screen, against the in-memory cloud of the tests.
TestCase {
    id: testCase
    name: "Accounts"
    when: windowShown
    width: 900
    height: 760

    Component {
        id: appComponent
        MyApp {}
    }

    property var app
    property var stack
    property var main
    property int serial: 0

    function init() {
        failOnWarning(/.?/)
        testData.reset(Qt.formatDate(new Date(), "yyyy-MM-dd"))
        testData.setGoogleAccount("", "")
    }

    function cleanup() {
        if (AuthController.signedIn)
            testData.signOutNow()
        testData.holdRestore(false)
        tryCompare(AuthController, "isLoading", false, 5000)
        // No kept session: the next start has nothing to wait for.
        testData.keepSession("")
        testData.restoreSession()
        tryCompare(AuthController, "sessionSettled", true, 5000)
        testData.setCloudUnreachable(false)
        testData.setSignInTooOld(false)
        testData.pinClock("")
    }

    // A fresh address for each test: the cloud lives as long as the test run.
    function newEmail() {
        serial += 1
        return "user" + serial + "." + Date.now() + "@example.com"
    }

    function openApp() {
        openAppWaiting()
        tryCompare(main.screen, "isLoading", false, 5000)
    }
    // The window as start-up shows it, its main screen perhaps still waiting.
    function openAppWaiting() {
        app = createTemporaryObject(appComponent, testCase)
        stack = findChild(app, "rootStack")
        main = findChild(app, "tallovanPage")
    }
    // The screen pushed last, once its transition has ended.
    function pushed(open, objectName) {
        open()
        tryCompare(stack, "busy", false, 5000)
        tryVerify(() => stack.currentItem.objectName === objectName, 5000)
        return stack.currentItem
    }
    function notice(page) {
        const found = findChild(page, "changesOffNotice")
        return found.visible ? findChild(found, "changesOffText").text : ""
    }

    // The account screen the main screen opens now, once its transition has ended.
    function openAccount(objectName) {
        main.openAccountScreen()
        tryCompare(stack, "busy", false, 5000)
        tryVerify(() => stack.currentItem.objectName === objectName, 5000)
        return stack.currentItem
    }

    function drawn(root, name) {
        const out = []
        const walk = (item) => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === name && child.visible)
                    out.push(child.text)
                walk(child)
            }
        }
        walk(root)
        return out
    }
    function shown(root, name) {
        return drawn(root, name).length > 0
    }

    // The main screen's "All" view draws a card for this date.
    function hasCard(key) {
        const card = findChild(findChild(main, "tabContent0"), "dateCard_" + key)
        return card !== null && card !== undefined
    }

    function type(page, field, text) {
        findChild(page, field + "Input").text = text
    }
    function press(page, name) {
        const button = findChild(page, name)
        verify(button, name)
        mouseClick(button)
    }

    // The text of the page's message bar once it shows, or "" when none shows within `ms`.
    function barText(page, ms) {
        const bar = findChild(page, "messageBar")
        if (ms === 0)
            return bar.visible ? findChild(bar, "messageBarText").text : ""
        tryVerify(() => bar.visible, ms)
        return findChild(bar, "messageBarText").text
    }

    function test_theFormRulesAreCheckedBeforeAnythingIsSent() {
        openApp()
        const login = openAccount("loginPage")
        const writes = testData.cloudWriteCount()
        // [email, password, email message, password message]
        const cases = [
            ["", "", "Please enter your email", "Please enter your password"],
            ["ann.example.com", "secret1", "Please enter a valid email", ""],
            ["a@b", "12345", "", "Password must be at least 6 characters"],
        ]
        for (const c of cases) {
            type(login, "emailField", c[0])
            type(login, "passwordField", c[1])
            press(login, "mainButton")
            compare(drawn(login, "emailFieldError"), c[2] ? [c[2]] : [], c[0])
            compare(drawn(login, "passwordFieldError"), c[3] ? [c[3]] : [], c[1])
            verify(!AuthController.isLoading)
        }
        compare(testData.cloudWriteCount(), writes)
        compare(barText(login, 0), "")

        // Any text with an "@" and six characters pass the screen's rules: the cloud answers.
        type(login, "emailField", "nobody@example.com")
        type(login, "passwordField", "123456")
        press(login, "mainButton")
        compare(drawn(login, "emailFieldError"), [])
        compare(drawn(login, "passwordFieldError"), [])
        compare(barText(login, 5000), "No user found with this email")
    }

    function test_createAccountModeAndTheBackArrow() {
        openApp()
        const login = openAccount("loginPage")
        compare(drawn(login, "loginSubtitle"), ["Sign in to your account"])
        verify(!shown(login, "nameField"))
        mouseClick(findChild(login, "toggleArea"))
        compare(drawn(login, "loginSubtitle"), ["Create a new account"])
        compare(drawn(login, "toggleQuestion"), ["Already have an account? "])
        compare(drawn(login, "toggleAction"), ["Sign in"])
        compare(findChild(login, "mainButton").text, "Create Account")

        type(login, "emailField", "ann@example.com")
        type(login, "passwordField", "secret1")
        press(login, "mainButton")
        compare(drawn(login, "nameFieldError"), ["Please enter your name"])

        // The back arrow returns to sign-in mode; the name field goes, its text stays.
        type(login, "nameField", "Ann")
        press(login, "loginBackButton")
        compare(stack.currentItem, login)
        compare(drawn(login, "loginSubtitle"), ["Sign in to your account"])
        verify(!findChild(login, "nameField").visible)
        mouseClick(findChild(login, "toggleArea"))
        compare(findChild(login, "nameFieldInput").text, "Ann")
        compare(findChild(login, "emailFieldInput").text, "ann@example.com")

        // In sign-in mode the back arrow closes the screen.
        mouseClick(findChild(login, "toggleArea"))
        press(login, "loginBackButton")
        tryCompare(stack, "busy", false, 5000)
        compare(stack.currentItem, main)
    }

    function test_thePasswordEyeShowsAndHidesThePassword() {
        openApp()
        const login = openAccount("loginPage")
        const input = findChild(login, "passwordFieldInput")
        compare(input.echoMode, TextInput.Password)
        press(login, "passwordEye")
        compare(input.echoMode, TextInput.Normal)
        press(login, "passwordEye")
        compare(input.echoMode, TextInput.Password)
    }

    function test_aWrongPasswordShowsTheRedBarAndKeepsTheForm() {
        const email = newEmail()
        testData.addAccount(email, "secret1", "Ann")
        openApp()
        const login = openAccount("loginPage")
        type(login, "emailField", "  " + email + " ")
        type(login, "passwordField", "secret2")
        press(login, "mainButton")
        compare(barText(login, 5000), "Wrong password")
        verify(findChild(login, "messageBar").danger)
        compare(stack.currentItem, login)
        compare(findChild(login, "passwordFieldInput").text, "secret2")
        verify(!AuthController.signedIn)
    }

    function test_signingInShowsTheProfileAndTheCloudBookOnReturn() {
        const email = newEmail()
        const uid = testData.addAccount(email, "secret1", "Ann")
        testData.putCloudDocument("users/" + uid + "/entries/dailyItems_2025-02-01",
                                  '{"date":"2025-02-01","items":[{"itemName":"Tea","price":40,"time":"09:00 AM"}]}')
        openApp()
        const login = openAccount("loginPage")
        type(login, "emailField", email)
        type(login, "passwordField", "secret1")
        press(login, "mainButton")
        tryVerify(() => stack.currentItem && stack.currentItem.objectName === "userProfilePage", 5000)
        tryCompare(stack, "busy", false, 5000)
        const profile = stack.currentItem
        compare(drawn(profile, "profileName"), ["Ann"])
        compare(drawn(profile, "profileEmail"), [email])
        // The login screen is gone: one step back is the main screen, which reads the cloud book.
        compare(stack.depth, 2)
        press(profile, "profileBackButton")
        tryCompare(stack, "busy", false, 5000)
        compare(stack.currentItem, main)
        tryVerify(() => hasCard("2025-02-01"), 5000)
    }

    function test_registeringNamesTheAccountAndCopiesTheLocalBook() {
        const email = newEmail()
        testData.writeEntryFile("2025-01-10.json",
                                '{"date":"2025-01-10","items":[{"itemName":"Milk","price":60,"time":"08:00 AM"}]}')
        openApp()
        const login = openAccount("loginPage")
        mouseClick(findChild(login, "toggleArea"))
        type(login, "nameField", "  Bob Brown ")
        type(login, "emailField", email)
        type(login, "passwordField", "secret1")
        press(login, "mainButton")
        tryVerify(() => stack.currentItem && stack.currentItem.objectName === "userProfilePage", 5000)
        compare(drawn(stack.currentItem, "profileName"), ["Bob Brown"])
        // The name is given after the account exists: the drawer's header follows it too.
        tryCompare(findChild(main, "headerUserName"), "text", "Bob Brown")
        const uid = AuthController.uid
        verify(testData.cloudDocument("users/" + uid).indexOf('"displayName":"Bob Brown"') >= 0)
        verify(testData.cloudDocument("users/" + uid + "/entries/dailyItems_2025-01-10") !== "")
    }

    function test_aCancelledGooglePickerSaysNothing() {
        openApp()
        const login = openAccount("loginPage")
        press(login, "googleButton")
        tryCompare(AuthController, "isLoading", false, 5000)
        wait(50)
        compare(barText(login, 0), "")
        compare(stack.currentItem, login)

        testData.setGoogleAccount("google-token-1", newEmail())
        press(login, "googleButton")
        tryVerify(() => stack.currentItem && stack.currentItem.objectName === "userProfilePage", 5000)
        compare(drawn(stack.currentItem, "profileName"), ["Gail"])
    }

    // Signed in as after a restart that found the session: the user document exists.
    function signedInProfile(name) {
        const email = newEmail()
        const uid = testData.addAccount(email, "secret1", name)
        testData.putCloudDocument("users/" + uid, JSON.stringify({"uid": uid, "email": email,
                                                                  "displayName": name || "User"}))
        testData.signInNow(email, "secret1")
        tryCompare(AuthController, "signedIn", true, 5000)
        openApp()
        return openAccount("userProfilePage")
    }

    function test_theProfileShowsUserAndTheMemberSinceDate() {
        testData.pinClock("2025-03-05T10:15:00")
        const profile = signedInProfile("")
        compare(drawn(profile, "profileName"), ["User"])
        compare(drawn(profile, "memberSince"), ["Member Since: Mar 5, 2025"])
        // No picture: the person icon.
        verify(findChild(profile, "profilePlaceholder").visible)
        verify(!findChild(profile, "profilePhoto").ready)

        // The edit dialog opens empty; saving it empty changes nothing.
        press(profile, "editNameButton")
        const dialog = profile.editNameDialog
        tryCompare(dialog, "opened", true, 5000)
        compare(findChild(dialog.contentItem, "nameInput").text, "")
        const writes = testData.cloudWriteCount()
        press(dialog.footer, "saveNameButton")
        tryCompare(dialog, "visible", false, 5000)
        compare(testData.cloudWriteCount(), writes)
        compare(barText(profile, 0), "")
    }

    function test_editingTheName() {
        const profile = signedInProfile("Ann")
        const dialog = profile.editNameDialog
        const input = () => findChild(dialog.contentItem, "nameInput")
        const writes = testData.cloudWriteCount()

        // The same name with spaces around it, or Cancel: nothing happens.
        press(profile, "editNameButton")
        tryCompare(dialog, "opened", true, 5000)
        compare(input().text, "Ann")
        input().text = "  Ann  "
        press(dialog.footer, "saveNameButton")
        tryCompare(dialog, "visible", false, 5000)
        press(profile, "editNameButton")
        tryCompare(dialog, "opened", true, 5000)
        input().text = "Zed"
        press(dialog.footer, "cancelEditNameButton")
        tryCompare(dialog, "visible", false, 5000)
        compare(testData.cloudWriteCount(), writes)
        compare(drawn(profile, "profileName"), ["Ann"])

        // Each word is capitalised as it is typed.
        press(profile, "editNameButton")
        tryCompare(dialog, "opened", true, 5000)
        input().selectAll()
        keyClick(Qt.Key_Delete)
        for (const ch of "ann lee")
            keyClick(ch)
        compare(input().text, "Ann Lee")
        press(dialog.footer, "saveNameButton")
        compare(barText(profile, 5000), "Name updated successfully")
        compare(drawn(profile, "profileName"), ["Ann Lee"])
        verify(testData.cloudDocument("users/" + AuthController.uid).indexOf('"displayName":"Ann Lee"') >= 0)
    }

    function test_aFailedNameChangeShowsTheError() {
        const profile = signedInProfile("Ann")
        testData.failNextNameChange("network-request-failed", "The network is down.")
        press(profile, "editNameButton")
        const dialog = profile.editNameDialog
        tryCompare(dialog, "opened", true, 5000)
        findChild(dialog.contentItem, "nameInput").text = "Bea"
        press(dialog.footer, "saveNameButton")
        verify(barText(profile, 5000).indexOf("The network is down.") >= 0)
        compare(drawn(profile, "profileName"), ["Ann"])
    }

    function test_logoutAsksFirstThenReturnsToTheLocalBook() {
        testData.writeEntryFile("2025-01-11.json",
                                '{"date":"2025-01-11","items":[{"itemName":"Bread","price":30,"time":"08:00 AM"}]}')
        const profile = signedInProfile("Ann")
        press(profile, "logoutRow")
        tryCompare(profile.logoutDialog, "opened", true, 5000)
        compare(findChild(profile.logoutDialog, "confirmText").text,
                "Are you sure you want to sign out from your account?")
        press(profile.logoutDialog.footer, "cancelLogoutButton")
        tryCompare(profile.logoutDialog, "visible", false, 5000)
        verify(AuthController.signedIn)
        compare(stack.currentItem, profile)

        press(profile, "logoutRow")
        tryCompare(profile.logoutDialog, "opened", true, 5000)
        press(profile.logoutDialog.footer, "confirmLogoutButton")
        tryCompare(AuthController, "signedIn", false, 5000)
        tryCompare(stack, "busy", false, 5000)
        tryCompare(stack, "currentItem", main, 5000)
        tryVerify(() => hasCard("2025-01-11"), 5000)
    }

    function test_deletionAfterAnOldSignInDeletesNothing() {
        const profile = signedInProfile("Ann")
        const uid = AuthController.uid
        testData.putCloudDocument("users/" + uid + "/entries/dailyItems_2025-02-02", '{"date":"2025-02-02","items":[]}')
        testData.setSignInTooOld(true)
        press(profile, "deleteAccountRow")
        const dialog = profile.deleteDialog
        tryCompare(dialog, "opened", true, 5000)
        compare(findChild(dialog, "dialogTitleText").text, "Delete Account?")
        compare(findChild(dialog, "dialogTitleText").color, AppPalette.error)
        compare(findChild(dialog, "confirmText").text,
                "This action is permanent. All your data, expenses, and records will be deleted forever. This cannot be undone.")
        press(dialog.footer, "confirmDeleteAccountButton")
        compare(barText(profile, 5000),
                "Please log out and log in again to delete your account for security reasons.")
        verify(AuthController.signedIn)
        compare(stack.currentItem, profile)
        compare(testData.cloudCollectionSize("users/" + uid + "/entries"), 1)
    }

    function test_aDeletedAccountSaysSoOnTheMainScreen() {
        const profile = signedInProfile("Ann")
        const uid = AuthController.uid
        testData.putCloudDocument("users/" + uid + "/entries/dailyItems_2025-02-03", '{"date":"2025-02-03","items":[]}')
        press(profile, "deleteAccountRow")
        tryCompare(profile.deleteDialog, "opened", true, 5000)
        press(profile.deleteDialog.footer, "cancelDeleteAccountButton")
        tryCompare(profile.deleteDialog, "visible", false, 5000)
        compare(testData.cloudCollectionSize("users/" + uid + "/entries"), 1)

        press(profile, "deleteAccountRow")
        tryCompare(profile.deleteDialog, "opened", true, 5000)
        press(profile.deleteDialog.footer, "confirmDeleteAccountButton")
        tryCompare(stack, "currentItem", main, 5000)
        compare(barText(main, 5000), "Account successfully deleted")
        verify(!AuthController.signedIn)
        compare(testData.cloudCollectionSize("users/" + uid + "/entries"), 0)
        compare(testData.cloudDocument("users/" + uid), "")
    }

    function test_anUnreachableCloudIsNotAnEmptyBookAndRetryReadsIt() {
        const email = newEmail()
        const uid = testData.addAccount(email, "secret1", "Ann")
        testData.putCloudDocument("users/" + uid + "/entries/dailyItems_2025-02-04",
                                  '{"date":"2025-02-04","items":[{"itemName":"Rice","price":90,"time":"01:00 PM"}]}')
        testData.signInNow(email, "secret1")
        testData.setCloudUnreachable(true)
        openApp()
        const bar = findChild(main, "messageBar")
        verify(barText(main, 5000).startsWith("Could not reach your cloud data: "))
        compare(findChild(bar, "messageBarAction").text, "Retry")
        compare(findChild(findChild(main, "tabContent0"), "dateList").count, 0)

        testData.setCloudUnreachable(false)
        mouseClick(findChild(bar, "messageBarAction"))
        tryVerify(() => hasCard("2025-02-04"), 5000)
        compare(testData.cloudDocument("users/" + uid + "/entries/dailyItems_2025-02-04").indexOf("Rice") >= 0, true)
    }

    // A book whose cloud load failed takes no entry (it could not be saved, and Retry would replace
    // it): adding is off on the main screen and the sheet screen, with the reason drawn, and Retry
    // after a good answer turns it on again.
    function test_aFailedLoadTurnsAddingOffUntilRetryReadsTheBook() {
        const email = newEmail()
        const uid = testData.addAccount(email, "secret1", "Ann")
        testData.putCloudDocument("users/" + uid + "/entries/dailyItems_2025-02-04",
                                  '{"date":"2025-02-04","items":[{"itemName":"Rice","price":90,"time":"01:00 PM"}]}')
        testData.signInNow(email, "secret1")
        testData.setCloudUnreachable(true)
        openApp()
        verify(barText(main, 5000).startsWith("Could not reach your cloud data: "))
        const fab = findChild(main, "floatingButton")
        verify(!fab.enabled)
        verify(notice(main).startsWith("Changes are off until your cloud data loads: "), notice(main))
        compare(fab.Accessible.description, notice(main))
        // The empty book's hint does not send the user to the "+" that is off.
        compare(drawn(findChild(main, "tabContent0"), "welcomeHint"), [notice(main)])
        const addDialog = findChild(app, "addEntryDialog")
        keyClick(Qt.Key_N, Qt.ControlModifier)
        main.openAddDialog()
        wait(50)
        verify(!addDialog.visible)

        const sheets = pushed(main.openSheets, "sheetManagerPage")
        tryCompare(sheets.screen, "isLoading", false, 5000)
        verify(!findChild(sheets, "addItemFab").enabled)
        verify(!findChild(sheets, "newSheetButton").enabled)
        verify(notice(sheets).startsWith("Changes are off until your cloud data loads: "), notice(sheets))
        const itemDialog = findChild(sheets, "sheetItemDialog")
        keyClick(Qt.Key_N, Qt.ControlModifier)
        keyClick(Qt.Key_T, Qt.ControlModifier)
        wait(50)
        verify(!itemDialog.visible)
        verify(!findChild(sheets, "sheetNameDialog").visible)

        // The cloud answers again: Retry on the sheet screen reads the sheets and turns adding on.
        testData.setCloudUnreachable(false)
        mouseClick(findChild(findChild(sheets, "changesOffNotice"), "changesOffRetry"))
        tryCompare(findChild(sheets, "addItemFab"), "enabled", true, 5000)
        compare(notice(sheets), "")
        mouseClick(findChild(sheets, "addItemFab"))
        tryCompare(itemDialog, "opened", true)
        findChild(itemDialog, "itemNameField").text = "Salt"
        findChild(itemDialog, "itemPriceField").text = "15"
        mouseClick(findChild(itemDialog, "confirmItemButton"))
        tryCompare(itemDialog, "visible", false)
        tryVerify(() => testData.cloudDocument("users/" + uid + "/sheets/Default").indexOf("Salt") >= 0, 5000)

        sheets.close()
        tryCompare(stack, "currentItem", main, 5000)
        tryCompare(stack, "busy", false, 5000)
        // The main screen's own Retry reads the book, and what is added now is kept.
        mouseClick(findChild(findChild(main, "changesOffNotice"), "changesOffRetry"))
        tryVerify(() => hasCard("2025-02-04"), 5000)
        verify(fab.enabled)
        compare(notice(main), "")
        main.openAddDialog()
        tryCompare(addDialog, "opened", true)
        findChild(addDialog, "nameField").text = "Snack"
        findChild(addDialog, "priceField").text = "20"
        findChild(addDialog, "dateField").text = "2025-02-04"
        mouseClick(findChild(addDialog, "addEntryButton"))
        tryCompare(addDialog, "visible", false, 5000)
        const stored = testData.cloudDocument("users/" + uid + "/entries/dailyItems_2025-02-04")
        verify(stored.indexOf("Snack") >= 0 && stored.indexOf("Rice") >= 0, stored)
    }

    // An entry typed while the book turned unable to take it stays in the dialog, with the reason.
    function test_anEntryTheBookCannotTakeStaysInTheDialog() {
        const email = newEmail()
        const uid = testData.addAccount(email, "secret1", "Ann")
        testData.signInNow(email, "secret1")
        openApp()
        const dialog = findChild(app, "addEntryDialog")
        main.openAddDialog()
        tryCompare(dialog, "opened", true)
        findChild(dialog, "nameField").text = "Snack"
        findChild(dialog, "priceField").text = "20"
        findChild(dialog, "dateField").text = "2025-02-05"
        testData.setCloudUnreachable(true)
        main.screen.reload()
        tryCompare(main.screen, "loadFailed", true, 5000)
        mouseClick(findChild(dialog, "addEntryButton"))
        wait(50)
        verify(dialog.visible)
        compare(findChild(dialog, "nameField").text, "Snack")
        compare(findChild(dialog, "priceField").text, "20")
        verify(findChild(dialog, "refusalText").visible)
        verify(findChild(dialog, "refusalText").text.startsWith("Changes are off until your cloud data loads: "))

        testData.setCloudUnreachable(false)
        main.screen.reload()
        tryCompare(main.screen, "canChange", true, 5000)
        mouseClick(findChild(dialog, "addEntryButton"))
        tryCompare(dialog, "visible", false, 5000)
        verify(hasCard("2025-02-05"))
        verify(testData.cloudDocument("users/" + uid + "/entries/dailyItems_2025-02-05").indexOf("Snack") >= 0)
    }

    // A kept session whose auth server cannot be reached: the window is up at once, the screens
    // wait and write nothing, and a bar asks: Retry, or Work offline. Keys reach both.
    function test_anUnreachableAccountAtStartWaitsForRetry() {
        const email = newEmail()
        const uid = testData.addAccount(email, "secret1", "Ann")
        testData.putCloudDocument("users/" + uid + "/entries/dailyItems_2025-02-04",
                                  '{"date":"2025-02-04","items":[{"itemName":"Rice","price":90,"time":"01:00 PM"}]}')
        testData.keepSession(uid)
        // A hanging auth server: the window shows, the main screen waits for the account.
        testData.holdRestore(true)
        testData.restoreSession()
        openAppWaiting()
        const bar = findChild(app, "accountBar")
        verify(main.screen.isLoading)
        tryCompare(findChild(main, "loadingText"), "text", "Waiting for your account")
        verify(!bar.visible)

        // Then it gives up: the bar, with its two choices and no way around them.
        testData.failRestore("deadline-exceeded", "No answer from 127.0.0.1 within 15 seconds")
        testData.holdRestore(false)
        tryVerify(() => bar.visible, 5000)
        compare(findChild(bar, "messageBarText").text,
                "Could not reach your account: No answer from 127.0.0.1 within 15 seconds")
        compare(findChild(bar, "messageBarAction").text, "Retry")
        compare(findChild(bar, "messageBarSecondAction").text, "Work offline")
        verify(!findChild(bar, "messageBarDismiss").visible)
        verify(main.screen.isLoading)

        verify(findChild(bar, "messageBarAction").activeFocus)
        keyClick(Qt.Key_Tab)
        verify(findChild(bar, "messageBarSecondAction").activeFocus)
        keyClick(Qt.Key_Tab)
        verify(findChild(bar, "messageBarAction").activeFocus)
        keyClick(Qt.Key_Space)
        tryVerify(() => hasCard("2025-02-04"), 5000)
        verify(AuthController.signedIn)
        tryVerify(() => !bar.visible, 5000)
    }

    // The account screen asked for while the kept session is being restored opens once the
    // restore has ended; after signing in there, the main screen says nothing more of waiting.
    function test_noWaitingBarOutlastsASignInOnTheAccountScreen() {
        const email = newEmail()
        const uid = testData.addAccount(email, "secret1", "Ann")
        testData.putCloudDocument("users/" + uid + "/entries/dailyItems_2025-02-04",
                                  '{"date":"2025-02-04","items":[{"itemName":"Rice","price":90,"time":"01:00 PM"}]}')
        testData.keepSession(uid)
        testData.holdRestore(true)
        testData.restoreSession()
        openAppWaiting()
        main.openAccountScreen()
        compare(barText(main, 5000), "Waiting for your account")
        testData.failRestore("unavailable", "Could not reach 127.0.0.1: Connection refused")
        testData.holdRestore(false)
        tryVerify(() => stack.currentItem && stack.currentItem.objectName === "loginPage", 5000)
        tryCompare(stack, "busy", false, 5000)
        const login = stack.currentItem
        type(login, "emailField", email)
        type(login, "passwordField", "secret1")
        press(login, "mainButton")
        tryVerify(() => stack.currentItem && stack.currentItem.objectName === "userProfilePage", 5000)
        tryCompare(stack, "busy", false, 5000)
        press(stack.currentItem, "profileBackButton")
        tryCompare(stack, "busy", false, 5000)
        compare(stack.currentItem, main)
        tryVerify(() => hasCard("2025-02-04"), 5000)
        tryVerify(() => main.screen.canChange, 5000)
        wait(300)
        verify(barText(main, 0) !== "Waiting for your account", barText(main, 0))
        compare(notice(main), "")
    }

    function test_workingOfflineUsesTheLocalBookAndKeepsTheSession() {
        const email = newEmail()
        const uid = testData.addAccount(email, "secret1", "Ann")
        testData.writeEntryFile("2025-01-10.json",
                                '{"date":"2025-01-10","items":[{"itemName":"Milk","price":60,"time":"08:00 AM"}]}')
        testData.keepSession(uid)
        testData.failRestore("unavailable", "Could not reach 127.0.0.1: Connection refused")
        testData.restoreSession()
        testData.captureConsole()
        openAppWaiting()
        const bar = findChild(app, "accountBar")
        tryVerify(() => bar.visible, 5000)
        // The other screens that read records wait as well.
        const sheets = pushed(main.openSheets, "sheetManagerPage")
        verify(sheets.screen.isLoading)
        compare(findChild(sheets, "loadingText").text, "Waiting for your account")
        verify(testData.consoleLines().every(line => !line.startsWith("Loading ")), testData.consoleLines().join("\n"))

        mouseClick(findChild(bar, "messageBarSecondAction"))
        tryCompare(sheets.screen, "isLoading", false, 5000)
        verify(sheets.screen.canChange)
        sheets.close()
        tryCompare(stack, "currentItem", main, 5000)
        tryVerify(() => hasCard("2025-01-10"), 5000)
        verify(!AuthController.signedIn)
        tryVerify(() => !bar.visible, 5000)
        compare(testData.keptSession(), uid)
        verify(testData.consoleLines().indexOf("Working offline by choice: this run uses the local records; "
                                               + "the saved sign-in is kept for the next start") >= 0)
    }
}
