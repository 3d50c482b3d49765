/*
 * Builds the settings the Firebase client runs with and judges whether they can be used. load
 * takes each text setting from the INI file unless a non-empty environment variable overrides it,
 * starts from the production roots of forProject and then lets useEmulators replace the roots of
 * the services whose host variable is set. A bad mix of hosts or a plain HTTP root does not stop
 * loading; it is reported by problem, which a caller has to ask before sending anything.
 * description puts the same result into one line of text.
 */
#include "services/cloud/cloud_config.h"

#include <QHostAddress>
#include <QSettings>

namespace {

// Ties one text member of CloudConfig to its key in the [cloud] group and to the environment
// variable that overrides it.
struct Setting {
    QString CloudConfig::*field;
    const char *key;
    const char *env;
};

// Both loops of load run over this table, so a text setting added to CloudConfig is read from the
// file and the environment only once it has a row here.
const Setting settings[] = {
    {&CloudConfig::apiKey, "apiKey", "TALLOVAN_CLOUD_API_KEY"},
    {&CloudConfig::projectId, "projectId", "TALLOVAN_CLOUD_PROJECT_ID"},
    {&CloudConfig::storageBucket, "storageBucket", "TALLOVAN_CLOUD_STORAGE_BUCKET"},
    {&CloudConfig::appId, "appId", "TALLOVAN_CLOUD_APP_ID"},
    {&CloudConfig::messagingSenderId, "messagingSenderId", "TALLOVAN_CLOUD_MESSAGING_SENDER_ID"},
    {&CloudConfig::googleClientId, "googleClientId", "TALLOVAN_GOOGLE_CLIENT_ID"},
    {&CloudConfig::googleClientSecret, "googleClientSecret", "TALLOVAN_GOOGLE_CLIENT_SECRET"},
};

// An emulator answers plain HTTP; such a root is only ever built for a loopback host.
QUrl emulatorRoot(const QString &hostPort, const QString &path)
{
    return QUrl(QStringLiteral("http://") + hostPort + path);
}

bool acceptable(const QUrl &url)
{
    if (!url.isValid())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

} // namespace

bool isLoopbackHost(const QString &host)
{
    // QHostAddress reads literal addresses and looks up no names, so "localhost" needs its own
    // comparison. Another host name gives a null address below and counts as not loopback.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

CloudConfig CloudConfig::forProject(const QString &projectId, const QString &apiKey)
{
    CloudConfig c;
    c.projectId = projectId;
    c.apiKey = apiKey;
    c.authBase = QUrl(QStringLiteral("https://identitytoolkit.googleapis.com/v1"));
    c.tokenBase = QUrl(QStringLiteral("https://securetoken.googleapis.com/v1"));
    c.firestoreBase = QUrl(QStringLiteral("https://firestore.googleapis.com/v1"));
    c.storageBase = QUrl(QStringLiteral("https://firebasestorage.googleapis.com/v0"));
    return c;
}

void CloudConfig::useEmulators(const QString &authHost, const QString &firestoreHost, const QString &storageHost)
{
    // One auth emulator answers both the account calls and the token exchange, so the two roots
    // must move together.
    if (!authHost.isEmpty()) {
        authBase = emulatorRoot(authHost, QStringLiteral("/identitytoolkit.googleapis.com/v1"));
        tokenBase = emulatorRoot(authHost, QStringLiteral("/securetoken.googleapis.com/v1"));
        usesEmulator = true;
    }
    if (!firestoreHost.isEmpty()) {
        firestoreBase = emulatorRoot(firestoreHost, QStringLiteral("/v1"));
        usesEmulator = true;
    }
    if (!storageHost.isEmpty()) {
        storageBase = emulatorRoot(storageHost, QStringLiteral("/v0"));
        usesEmulator = true;
    }
}

QString CloudConfig::problem() const
{
    // Emulators for some services and production for the others would send a test account's
    // token, or test records, to the real project.
    if (emulatorVariables > 0 && emulatorVariables < 3)
        return QStringLiteral("the emulator variables name only some services; set FIREBASE_AUTH_EMULATOR_HOST, "
                              "FIRESTORE_EMULATOR_HOST and FIREBASE_STORAGE_EMULATOR_HOST together, or none");
    // The first root that fails is the one named. User info and query are cut from the text so
    // that a password or key in a root does not reach the message.
    for (const QUrl &url : {authBase, tokenBase, firestoreBase, storageBase})
        if (!acceptable(url))
            return QStringLiteral("%1 is neither HTTPS nor an emulator on a loopback address")
                .arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
    return {};
}

QString CloudConfig::description() const
{
    QString text = QStringLiteral("Firebase project %1").arg(projectId);
    if (usesEmulator) {
        QStringList parts;
        auto hostOf = [](const QUrl &u) { return QStringLiteral("%1:%2").arg(u.host()).arg(u.port()); };
        // The scheme tells the two kinds apart: forProject builds HTTPS roots, emulatorRoot HTTP
        // ones. tokenBase is not listed because it shares the auth host.
        if (authBase.scheme() == QLatin1String("http"))
            parts << QStringLiteral("auth ") + hostOf(authBase);
        if (firestoreBase.scheme() == QLatin1String("http"))
            parts << QStringLiteral("firestore ") + hostOf(firestoreBase);
        if (storageBase.scheme() == QLatin1String("http"))
            parts << QStringLiteral("storage ") + hostOf(storageBase);
        text += QStringLiteral(" (emulators: %1)").arg(parts.join(QStringLiteral(", ")));
    }
    return text;
}

CloudConfig CloudConfig::load(const QString &confFile)
{
    CloudConfig read;
    QSettings conf(confFile, QSettings::IniFormat);
    conf.beginGroup(QStringLiteral("cloud"));
    for (const Setting &s : settings) {
        QString value = conf.value(QString::fromLatin1(s.key)).toString().trimmed();
        const QByteArray env = qgetenv(s.env);
        // A variable that is set but empty leaves the file's value. One holding only spaces still
        // overrides it, with an empty text, since trimming comes after this test.
        if (!env.isEmpty())
            value = QString::fromUtf8(env).trimmed();
        read.*s.field = value;
    }
    const QString authHost = qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST").trimmed();
    const QString firestoreHost = qEnvironmentVariable("FIRESTORE_EMULATOR_HOST").trimmed();
    const QString storageHost = qEnvironmentVariable("FIREBASE_STORAGE_EMULATOR_HOST").trimmed();
    // Emulators accept any API key; a project id is enough to use them.
    if (read.apiKey.isEmpty() && !read.projectId.isEmpty()
        && !(authHost.isEmpty() && firestoreHost.isEmpty() && storageHost.isEmpty()))
        read.apiKey = QStringLiteral("emulator-key");

    CloudConfig c = forProject(read.projectId, read.apiKey);
    for (const Setting &s : settings)
        c.*s.field = read.*s.field;
    // A project's bucket is named in its web settings ("<id>.appspot.com" for older projects,
    // "<id>.firebasestorage.app" for newer ones); only an emulator takes any name.
    c.storageBucket = read.storageBucket;
    // With the project id "demo" and a storage emulator the bucket becomes "demo.appspot.com".
    // Without that emulator it stays empty.
    if (c.storageBucket.isEmpty() && !storageHost.isEmpty() && !c.projectId.isEmpty())
        c.storageBucket = c.projectId + QStringLiteral(".appspot.com");
    c.useEmulators(authHost, firestoreHost, storageHost);
    // problem needs this count to spot a partial set: auth and Firestore alone give 2, which it
    // refuses, while 0 and 3 pass that check.
    c.emulatorVariables = int(!authHost.isEmpty()) + int(!firestoreHost.isEmpty()) + int(!storageHost.isEmpty());
    return c;
}
