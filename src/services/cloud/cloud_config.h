#pragma once

#include <QString>
#include <QUrl>

// Where the Firebase client sends its requests and with which project settings. Read from the
// [cloud] group of tallovan.conf in the config directory, each key overridable by the
// environment; the emulator variables point a service at a local emulator.
struct CloudConfig {
    QString apiKey;
    QString projectId;
    QString storageBucket;
    QString appId;
    QString messagingSenderId;
    QString googleClientId;
    QString googleClientSecret;

    // Service roots, without a trailing slash.
    QUrl authBase;      // .../identitytoolkit.googleapis.com/v1 or the emulator's
    QUrl tokenBase;     // .../securetoken.googleapis.com/v1
    QUrl firestoreBase; // .../v1
    QUrl storageBase;   // .../v0
    bool usesEmulator = false;
    int emulatorVariables = 0; // how many of the three emulator variables were set
    int timeoutMs = 15000;     // a request that receives nothing for this long fails
    int deadlineMs = 60000;    // a request not answered in full by then fails (uploads get four times this)
    qint64 maxAnswerBytes = qint64(32) * 1024 * 1024; // a page of documents is far smaller

    // A project id and an API key are set.
    bool isConfigured() const { return !apiKey.isEmpty() && !projectId.isEmpty(); }
    bool hasGoogleClient() const { return !googleClientId.isEmpty(); }
    // Why these settings cannot be used (a service outside HTTPS that is not a loopback
    // emulator); empty when they can.
    QString problem() const;
    // The cloud in use, for the start-up line; no secrets.
    QString description() const;

    // The production roots for a project.
    static CloudConfig forProject(const QString &projectId, const QString &apiKey);
    // Points every service at emulators: "host:port" each; an empty host leaves the service as it is.
    void useEmulators(const QString &authHost, const QString &firestoreHost, const QString &storageHost);

    // The settings from `confFile` ([cloud] group) and the environment.
    static CloudConfig load(const QString &confFile);
};

// True for 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackHost(const QString &host);
