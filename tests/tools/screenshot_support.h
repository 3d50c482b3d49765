#pragma once

#include <QEventLoop>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantMap>

#include <memory>
#include <optional>

// What the screens' set-ups share: the run's options, the application's look, waiting for frames,
// and one theme's run of the application with fresh data and config folders.
namespace Screenshots {

struct Options {
    QString out;                      // the folder the PNGs go to
    std::optional<int> width, height; // from the command line; otherwise each screen's own size
};

// A stand-in for an uploaded photo: initials on a soft gradient, square to its corners. Returns its
// file URL.
QString writePicture(const QString &dir, const QString &initials);

inline void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One theme's run: data and config folders of its own, the theme chosen and the first-run messages
// already seen, then the application's window, whose grabs are saved as OUT/<name>-<theme>.png.
class Session {
public:
    Session(const Options &options, bool dark);

    QString dataDir() const { return m_data.path(); }
    QString configDir() const { return m_config.path(); }
    // More lines for tallovan.conf, before the window opens.
    void addToConfig(const QByteArray &lines);
    // The window at this size; null when it could not be made. Waits `settleMs` for its first frames.
    QQuickWindow *open(QSize size, const QVariantMap &properties = {}, int settleMs = 2500);
    QObject *find(const char *objectName) const;
    void shoot(const QString &name) const;

private:
    Options m_options;
    bool m_dark;
    QTemporaryDir m_data, m_config;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

// Each screen's set-up and shots, in the light and the dark theme; 0 when every shot was saved.
int shootMain(const Options &options);
int shootCashbook(const Options &options);
int shootAccount(const Options &options);
int shootSheets(const Options &options);
int shootShell(const Options &options);
int shootImportExport(const Options &options);
int shootRestore(const Options &options);
int shootInsights(const Options &options);
int shootKeyboard(const Options &options);

} // namespace Screenshots
