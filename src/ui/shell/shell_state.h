#pragma once

#include "services/cloud/cloud_service.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QUrl>

#include <functional>

// The maker's other applications offered by the drawer on phones: caption and store address.
class OtherAppsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ShellState")

public:
    enum Role { CaptionRole = Qt::UserRole + 1, UrlRole, CheckFirstRole };
    struct App {
        QString caption;
        QString url;
    };

    explicit OtherAppsModel(QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Changes the rows in place (the count is fixed).
    void setApps(const QList<App> &apps);

private:
    QList<App> m_apps;
};

// The state of the navigation drawer and the parts of the shell around it: which entries the
// platform and the deployment show, the signed-in user of the header, and opening the web and
// store pages outside the program.
//
// Deployment settings in tallovan.conf: the [cloud] group (apiKey and projectId make a cloud
// configured, which shows the account entry on the desktop) and the [links] group: privacyPolicy,
// otherApp1Caption, otherApp1Url, otherApp2Caption, otherApp2Url.
class ShellState
    : public QObject
    , public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(bool mobile READ mobile CONSTANT)
    Q_PROPERTY(bool cloudConfigured READ cloudConfigured NOTIFY settingsChanged)
    Q_PROPERTY(bool showAccountEntry READ showAccountEntry NOTIFY settingsChanged)
    Q_PROPERTY(bool showOtherApps READ mobile CONSTANT)
    Q_PROPERTY(QString privacyPolicyUrl READ privacyPolicyUrl NOTIFY settingsChanged)
    Q_PROPERTY(OtherAppsModel *otherApps READ otherApps CONSTANT)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY userChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY userChanged)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY userChanged)
    Q_PROPERTY(QString userPhotoUrl READ userPhotoUrl NOTIFY userChanged)
    // "Remind me even when Tallovan is closed": desktop only, off until the user turns it on.
    Q_PROPERTY(bool showRemindWhenClosed READ showRemindWhenClosed CONSTANT)
    Q_PROPERTY(bool remindWhenClosed READ remindWhenClosed NOTIFY remindWhenClosedChanged)
    Q_PROPERTY(bool remindWhenClosedBusy READ remindWhenClosedBusy NOTIFY remindWhenClosedChanged)
    // The optional monthly budget in whole rupees (0: off, as it starts), and as the drawer's entry
    // shows it ("50,000"; empty when off).
    Q_PROPERTY(double monthlyBudget READ monthlyBudget NOTIFY monthlyBudgetChanged)
    Q_PROPERTY(QString monthlyBudgetText READ monthlyBudgetText NOTIFY monthlyBudgetChanged)

public:
    explicit ShellState(QObject *parent = nullptr);

    void classBegin() override { }
    void componentComplete() override;

    bool mobile() const;
    bool cloudConfigured() const { return m_cloudConfigured; }
    bool showAccountEntry() const { return mobile() || m_cloudConfigured; }
    QString privacyPolicyUrl() const { return m_privacyPolicyUrl; }
    OtherAppsModel *otherApps() const { return m_otherApps; }
    bool signedIn() const { return m_signedIn; }
    QString userName() const { return m_userName; }
    QString userEmail() const { return m_userEmail; }
    QString userPhotoUrl() const { return m_userPhotoUrl; }

    bool showRemindWhenClosed() const { return !mobile(); }
    bool remindWhenClosed() const { return m_remindWhenClosed; }
    bool remindWhenClosedBusy() const { return m_remindWhenClosedBusy; }
    // Reads the preference (componentComplete starts it).
    QCoro::Task<void> loadRemindWhenClosed();
    // Stores the choice and installs or removes the timer or autostart entry that runs the
    // reminders while the window is closed. The switch shows the choice at once and goes back,
    // with a console line and a message bar, when either step fails. False on failure.
    QCoro::Task<bool> changeRemindWhenClosed(bool on);
    Q_INVOKABLE void setRemindWhenClosed(bool on) { changeRemindWhenClosed(on); }

    double monthlyBudget() const { return m_monthlyBudget ? double(*m_monthlyBudget) : 0; }
    QString monthlyBudgetText() const;
    // Reads the preference (componentComplete starts it).
    QCoro::Task<void> loadMonthlyBudget();
    // Stores the budget (nothing: off). Shown at once; taken back, with a console line and a
    // message bar, when it cannot be stored. False on failure.
    QCoro::Task<bool> changeMonthlyBudget(std::optional<qint64> amount);
    // The budget dialog's "Save": why the typed text is refused, or empty when it is taken.
    Q_INVOKABLE QString submitMonthlyBudget(const QString &text);
    Q_INVOKABLE void turnOffMonthlyBudget() { changeMonthlyBudget(std::nullopt); }

    // Reads the [cloud] and [links] settings (componentComplete starts it).
    QCoro::Task<void> loadSettings();
    void showUser(const std::optional<CloudUser> &user);

    // Opens an address in the desktop's handler; a failure writes "Could not launch " + the
    // address to the console and asks for a message bar. With checkFirst the address must look
    // openable (a valid absolute address) before it is handed over.
    Q_INVOKABLE bool _launchURL(const QString &url, bool checkFirst = false);

    // How addresses are opened; tests replace it. An empty opener restores the desktop's.
    using UrlOpener = std::function<bool(const QUrl &)>;
    static void setUrlOpener(UrlOpener opener);

signals:
    void settingsChanged();
    void userChanged();
    void remindWhenClosedChanged();
    void monthlyBudgetChanged();
    void messageRequested(const QString &text, int durationMs, bool darkBlue);

private:
    OtherAppsModel *m_otherApps;
    bool m_cloudConfigured = false;
    QString m_privacyPolicyUrl;
    QHash<QString, QString> m_linkSettings; // address -> its key in [links], to name it when refused
    bool m_signedIn = false;
    QString m_userName;
    QString m_userEmail;
    QString m_userPhotoUrl;
    bool m_remindWhenClosed = false;
    bool m_remindWhenClosedBusy = false;
    std::optional<qint64> m_monthlyBudget;
    int m_budgetChanges = 0; // stores running: a load that ends meanwhile keeps the user's choice
};
