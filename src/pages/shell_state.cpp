#include "pages/shell_state.h"

#include "controllers/auth_controller.h"
#include "core/console.h"
#include "core/platform.h"
#include "services/cloud/cloud_config.h"
#include "services/cloud/cloud_service.h"
#include "services/preferences.h"

#include <QDesktopServices>
#include <QPointer>

namespace {
// The project's own pages until a deployment names others in [links].
const QString DefaultPrivacyPolicy = QStringLiteral("https://tallovan.example/privacy");
const QList<OtherAppsModel::App> DefaultOtherApps = {
    {QStringLiteral("Qorvel Notes"), QStringLiteral("https://tallovan.example/apps/notes")},
    {QStringLiteral("Qorvel Planner"), QStringLiteral("https://tallovan.example/apps/planner")},
};

ShellState::UrlOpener &urlOpener()
{
    static ShellState::UrlOpener opener;
    return opener;
}

QCoro::Task<QString> setting(QString key, QString fallback)
{
    // GCC 12 mishandles a co_return inside a try block: the value is taken out first.
    std::optional<QString> value;
    try {
        value = co_await Preferences::getString(key);
    } catch (const std::exception &) {
        // An unreadable file leaves the defaults; the screens that need the file say so.
    }
    const QString text = value ? value->trimmed() : QString();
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
    for (int row = 0; row < m_apps.size() && row < apps.size(); ++row) {
        if (m_apps[row].caption == apps[row].caption && m_apps[row].url == apps[row].url)
            continue;
        m_apps[row] = apps[row];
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
    loadSettings();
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
    const QString privacy = co_await setting(QStringLiteral("links/privacyPolicy"), DefaultPrivacyPolicy);
    QList<OtherAppsModel::App> apps;
    for (int i = 0; i < DefaultOtherApps.size(); ++i) {
        const QString prefix = QStringLiteral("links/otherApp%1").arg(i + 1);
        // One await per statement: GCC 12 miscompiles awaits inside a braced initialiser.
        const QString caption = co_await setting(prefix + QStringLiteral("Caption"), DefaultOtherApps[i].caption);
        const QString url = co_await setting(prefix + QStringLiteral("Url"), DefaultOtherApps[i].url);
        apps.append({caption, url});
    }
    if (!self)
        co_return;
    // The rule start-up uses: the file, the environment or the emulator variables.
    m_cloudConfigured = CloudConfig::load(Preferences::filePath()).isConfigured();
    m_privacyPolicyUrl = privacy;
    m_otherApps->setApps(apps);
    emit settingsChanged();
}

void ShellState::setUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

bool ShellState::_launchURL(const QString &url, bool checkFirst)
{
    const QUrl address(url, QUrl::StrictMode);
    const bool openable = address.isValid() && !address.scheme().isEmpty();
    bool opened = false;
    if (openable || !checkFirst) {
        const UrlOpener &opener = urlOpener();
        opened = opener ? opener(address) : QDesktopServices::openUrl(address);
    }
    if (opened)
        return true;
    const QString text = QStringLiteral("Could not launch ") + url;
    Console::line(text);
    emit messageRequested(text, 4000, false);
    return false;
}
