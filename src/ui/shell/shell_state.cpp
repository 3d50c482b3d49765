/*
 * Feeds the navigation drawer and the shell around it: links, the signed-in user, the switch for
 * reminders while closed and the monthly budget. Once QML has built the object, componentComplete
 * starts the three reads and subscribes to the account; each result lands in members and is
 * announced by a signal. The two changes a user can make show the new value first, store it
 * afterwards and take it back when that fails. Since coroutines can outlive the object, they test
 * a QPointer before touching members after a wait. Addresses go out through _launchURL, which
 * refuses those that are not web or mail addresses.
 */
#include "ui/shell/shell_state.h"

#include "core/console.h"
#include "core/error_text.h"
#include "core/formatting.h"
#include "core/platform.h"
#include "services/auth_controller.h"
#include "services/background_reminders.h"
#include "services/cloud/cloud_config.h"
#include "services/cloud/cloud_service.h"
#include "services/monthly_budget.h"
#include "services/preferences.h"
#include "services/windows_file_storage.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <QDesktopServices>
#include <QPointer>

namespace {
// The project's own pages until a deployment names others in [links].
const QString DefaultPrivacyPolicy = QStringLiteral("https://tallovan.example/privacy");
// The length of this list fixes the number of rows in OtherAppsModel and the number of otherApp
// settings that loadSettings reads.
const QList<OtherAppsModel::App> DefaultOtherApps = {
    {QStringLiteral("Qorvel Notes"), QStringLiteral("https://tallovan.example/apps/notes")},
    {QStringLiteral("Qorvel Planner"), QStringLiteral("https://tallovan.example/apps/planner")},
};

ShellState::UrlOpener &urlOpener()
{
    // Shared by all ShellState objects, and created at the first call, so it does not depend on
    // the order in which static objects are built.
    static ShellState::UrlOpener opener;
    return opener;
}

// Key and fallback are taken by value, because the callers pass temporaries and the coroutine
// still needs the fallback after the wait.
QCoro::Task<QString> setting(QString key, QString fallback)
{
    std::optional<QString> value;
    try {
        value = co_await Preferences::getString(key);
    } catch (const std::exception &) {
        // An unreadable file leaves the defaults; the screens that need the file say so.
    }
    const QString text = value ? value->trimmed() : QString();
    // A setting that is present but blank counts as not set, so it gives the fallback too.
    co_return text.isEmpty() ? fallback : text;
}
} // namespace

OtherAppsModel::OtherAppsModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_apps(DefaultOtherApps)
{ }

int OtherAppsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_apps.size());
}

QVariant OtherAppsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const App &app = m_apps.at(index.row());
    switch (role) {
    case CaptionRole:
        return app.caption;
    case UrlRole:
        return app.url;
    case CheckFirstRole:
        // The second entry asks whether its address can be opened before opening it.
        return index.row() == 1;
    // Other roles give an invalid QVariant.
    default:
        return {};
    }
}

QHash<int, QByteArray> OtherAppsModel::roleNames() const
{
    return {{CaptionRole, "caption"}, {UrlRole, "url"}, {CheckFirstRole, "checkFirst"}};
}

void OtherAppsModel::setApps(const QList<App> &apps)
{
    // Stops at the shorter list: extra entries are ignored and missing ones leave their rows as
    // they are, so no row is ever inserted or removed here.
    for (int row = 0; row < m_apps.size() && row < apps.size(); ++row) {
        if (m_apps[row].caption == apps[row].caption && m_apps[row].url == apps[row].url)
            continue;
        m_apps[row] = apps[row];
        // No roles are named, which tells views that all roles of the row may have changed.
        emit dataChanged(index(row), index(row));
    }
}

ShellState::ShellState(QObject *parent)
    : QObject(parent)
    , m_otherApps(new OtherAppsModel(this))
    , m_privacyPolicyUrl(DefaultPrivacyPolicy)
{ }

void ShellState::componentComplete()
{
    // Each of the three runs up to its first real wait and then returns, so the properties may
    // show their defaults until the matching signal comes.
    loadSettings();
    loadRemindWhenClosed();
    loadMonthlyBudget();
    // The header follows every sign-in and sign-out at once.
    Cloud::instance().auth().listenToUserChanges(this,
                                                 [this](const std::optional<CloudUser> &user) { showUser(user); });
    // A new name or picture is no change of user: the account controller tells of those.
    if (AuthController *controller = AuthController::instance())
        connect(controller, &AuthController::changed, this,
                [this] { showUser(Cloud::instance().auth().currentUser()); });
}

void ShellState::showUser(const std::optional<CloudUser> &user)
{
    m_signedIn = user.has_value();
    // A missing or blank display name, and no user at all, all show as "User"; signedIn tells the
    // cases apart. The name is trimmed for the test only and shown as it was given.
    m_userName = user && user->displayName && !user->displayName->trimmed().isEmpty() ? *user->displayName
                                                                                      : QStringLiteral("User");
    m_userEmail = user ? user->email : QString();
    m_userPhotoUrl = user ? user->photoUrl.value_or(QString()) : QString();
    emit userChanged();
}

bool ShellState::mobile() const
{
    return Platform::isMobile();
}

QCoro::Task<void> ShellState::loadSettings()
{
    QPointer<ShellState> self(this);
    // The results collect in local variables until the last wait is over, so one test of self is
    // enough before the members are written.
    const QString privacy = co_await setting(QStringLiteral("links/privacyPolicy"), DefaultPrivacyPolicy);
    QList<OtherAppsModel::App> apps;
    for (int i = 0; i < DefaultOtherApps.size(); ++i) {
        // Settings count from 1: i = 0 reads links/otherApp1Caption and links/otherApp1Url.
        const QString prefix = QStringLiteral("links/otherApp%1").arg(i + 1);
        const QString caption = co_await setting(prefix + QStringLiteral("Caption"), DefaultOtherApps[i].caption);
        const QString url = co_await setting(prefix + QStringLiteral("Url"), DefaultOtherApps[i].url);
        apps.append({caption, url});
    }
    if (!self)
        co_return;
    // From here to the signal there is no wait, so _launchURL cannot meet new addresses with an
    // old table. If two settings hold the same address, the later one gives it its name.
    m_linkSettings.clear();
    m_linkSettings.insert(privacy, QStringLiteral("privacyPolicy"));
    for (int i = 0; i < apps.size(); ++i)
        m_linkSettings.insert(apps[i].url, QStringLiteral("otherApp%1Url").arg(i + 1));
    // The rule start-up uses: the file, the environment or the emulator variables.
    m_cloudConfigured = CloudConfig::load(Preferences::filePath()).isConfigured();
    m_privacyPolicyUrl = privacy;
    m_otherApps->setApps(apps);
    // One signal for all of it, sent last, so that handlers read values that belong together.
    emit settingsChanged();
}

void ShellState::setUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

bool ShellState::_launchURL(const QString &url, bool checkFirst)
{
    const QUrl address(url, QUrl::StrictMode);
    // An address without a scheme, such as "tallovan.example/privacy", is not openable. It is no
    // web address either, so it passes the refusal below and ends as "Could not launch".
    const bool openable = address.isValid() && !address.scheme().isEmpty();
    // The addresses come from tallovan.conf: only web pages and mail open, never a script, a local
    // file or a launcher that the desktop would run.
    const QString scheme = address.scheme().toLower();
    const bool web
        = scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
    if (openable && !web) {
        // Looked up by the exact text of the address. One that did not come from the settings has
        // no entry and gets the shorter message.
        const QString setting = m_linkSettings.value(url);
        const QString text = setting.isEmpty()
            ? QStringLiteral("Not opened: %1 is not a web address").arg(url)
            : QStringLiteral("Not opened: %1 in [links] of tallovan.conf is not a web address: %2").arg(setting, url);
        Console::line(text);
        emit messageRequested(text, -1, false);
        return false;
    }
    bool opened = false;
    // Without checkFirst the scheme alone decides; with it the strict parse must have succeeded
    // too.
    if (web && (openable || !checkFirst)) {
        const UrlOpener &opener = urlOpener();
        // True means that the handler accepted the address, not that a page was shown.
        opened = opener ? opener(address) : QDesktopServices::openUrl(address);
    }
    if (opened)
        return true;
    const QString text = QStringLiteral("Could not launch ") + url;
    Console::line(text);
    emit messageRequested(text, 4000, false);
    return false;
}

QCoro::Task<void> ShellState::loadRemindWhenClosed()
{
    QPointer<ShellState> self(this);
    std::optional<bool> on;
    try {
        on = co_await Preferences::getBool(BackgroundReminders::preferenceKey());
    } catch (const std::exception &) {
        // An unreadable file shows the switch off, which installs nothing.
    }
    // A change that is still running has already put the user's choice on show, and the value read
    // here may be older than it.
    if (!self || m_remindWhenClosedBusy)
        co_return;
    m_remindWhenClosed = on.value_or(false);
    emit remindWhenClosedChanged();
}

QCoro::Task<bool> ShellState::changeRemindWhenClosed(bool on)
{
    QPointer<ShellState> self(this);
    // No second change starts while one runs. The result then says whether the request matches
    // what is shown: during a switch to on, asking for on gives true and asking for off gives
    // false.
    if (m_remindWhenClosedBusy || on == m_remindWhenClosed)
        co_return on == m_remindWhenClosed;
    const bool before = m_remindWhenClosed;
    m_remindWhenClosed = on;
    m_remindWhenClosedBusy = true;
    emit remindWhenClosedChanged();

    const QString key = BackgroundReminders::preferenceKey();
    // Kept outside the try because C++ allows no co_await in a catch block; taking the preference
    // back has to wait until the handler has ended.
    QString error;
    // Tells the two failures apart: if storing the preference itself failed, there is nothing to
    // take back.
    bool stored = false;
    try {
        // The preference first: a window that may not write (another one holds the data folder)
        // installs nothing.
        co_await Preferences::setBool(key, on);
        stored = true;
        BackgroundReminders background;
        if (on) {
            const BackgroundReminders::Target target{QCoreApplication::applicationFilePath(),
                                                     WindowsFileStorage::baseDirectory(),
                                                     QFileInfo(Preferences::filePath()).absolutePath()};
            // The method that was used changes only the console line; both count as success.
            const BackgroundReminders::Method method = co_await background.install(target);
            Console::line(method == BackgroundReminders::Method::SystemdTimer
                              ? QStringLiteral("Reminders while closed: the systemd user timer ")
                                  + BackgroundReminders::timerName() + QStringLiteral(" is on")
                              : QStringLiteral("Reminders while closed: the autostart entry ")
                                  + background.autostartPath() + QStringLiteral(" is written"));
        } else {
            co_await background.uninstall();
            Console::line(QStringLiteral("Reminders while closed: removed"));
        }
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    // Done before the test of self, since it uses no member: the preference is put back even if
    // the drawer has gone in the meantime.
    if (!error.isEmpty() && stored) {
        try {
            co_await Preferences::setBool(key, before);
        } catch (const std::exception &) {
            // The first failure is the one to tell.
        }
    }
    if (!self)
        co_return error.isEmpty();
    // Cleared before the signals below, so a handler may start the next change at once.
    m_remindWhenClosedBusy = false;
    if (!error.isEmpty()) {
        m_remindWhenClosed = before;
        Console::line(QStringLiteral("Error changing the reminders while closed: ") + error);
        emit messageRequested(on ? QStringLiteral("Could not turn on the reminders while Tallovan is closed")
                                 : QStringLiteral("Could not turn off the reminders while Tallovan is closed"),
                              4000, false);
    }
    emit remindWhenClosedChanged();
    co_return error.isEmpty();
}

QString ShellState::monthlyBudgetText() const
{
    // Off gives an empty text; a budget of 50000 gives "50,000".
    return m_monthlyBudget ? Formatting::decimal(double(*m_monthlyBudget), u"#,##0") : QString();
}

QCoro::Task<void> ShellState::loadMonthlyBudget()
{
    QPointer<ShellState> self(this);
    std::optional<qint64> budget;
    try {
        budget = co_await MonthlyBudget::read();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error reading the monthly budget: ") + errorText(e));
    }
    // Applies after a failed read too: the budget is then shown as off, unless a change is under
    // way.
    if (!self || m_budgetChanges > 0)
        co_return;
    m_monthlyBudget = budget;
    emit monthlyBudgetChanged();
}

QString ShellState::submitMonthlyBudget(const QString &text)
{
    const MonthlyBudget::Typed typed = MonthlyBudget::parse(text);
    // The store is not awaited. The returned text covers the parsing alone, and a failed store is
    // reported later through messageRequested.
    if (typed.amount)
        changeMonthlyBudget(typed.amount);
    return typed.error;
}

QCoro::Task<bool> ShellState::changeMonthlyBudget(std::optional<qint64> amount)
{
    QPointer<ShellState> self(this);
    const std::optional<qint64> before = m_monthlyBudget;
    m_monthlyBudget = amount;
    // A counter and not a flag, because a second budget can be chosen while the first is still
    // being stored. Each change takes off its own one after its wait, whether it succeeded or
    // failed.
    ++m_budgetChanges;
    emit monthlyBudgetChanged();
    QString error;
    try {
        co_await MonthlyBudget::store(amount);
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    if (!self)
        co_return error.isEmpty();
    --m_budgetChanges;
    if (error.isEmpty())
        co_return true;
    // A later choice that was stored stays.
    if (m_monthlyBudget == amount) {
        // With 50,000 shown and 60,000 failing to store, 50,000 comes back. If 70,000 was chosen
        // in the meantime, the comparison fails and 70,000 stays on show, but the failure is still
        // reported.
        m_monthlyBudget = before;
        emit monthlyBudgetChanged();
    }
    Console::line(QStringLiteral("Error saving the monthly budget: ") + error);
    emit messageRequested(QStringLiteral("Could not save the monthly budget"), 4000, false);
    co_return false;
}
