/*
 * Holds the theme mode, works out from it whether the interface is dark, and carries the window's
 * place from one run to the next. A mode comes from the stored preference or from
 * _changeThemeMode, and both paths end in setThemeMode, which emits themeChanged. A palette change
 * of the system comes in through the event filter and counts while the mode is System. The reads
 * and writes are coroutines whose tasks are dropped here, so each handles its own std::exception.
 */
#include "ui/shell/my_app_state.h"

#include "services/preferences.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {
const QString ThemeModeKey = QStringLiteral("themeMode");

bool paletteIsDark()
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255, so a window colour of 127 counts as dark and one of 128 as
    // light.
    return window.lightness() < 128;
}
} // namespace

MyAppState::MyAppState(QObject *parent)
    : QObject(parent)
    , m_systemDark(paletteIsDark())
{
    if (qGuiApp) {
        qGuiApp->installEventFilter(this);
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &MyAppState::didChangeAppLifecycleState);
    }
    // The stored mode is read after the first frames, which use the system theme.
    QTimer::singleShot(0, this, [this] { _loadThemeMode(); });
}

MyAppState::~MyAppState()
{
    if (qGuiApp)
        qGuiApp->removeEventFilter(this);
}

bool MyAppState::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange) {
        const bool dark = paletteIsDark();
        if (dark != m_systemDark) {
            m_systemDark = dark;
            // In Light or Dark mode the new value is kept without a signal, because dark() does
            // not depend on it then; a later switch to System finds it up to date.
            if (m_themeMode == System)
                emit themeChanged();
        }
    }
    return QObject::eventFilter(watched, event);
}

void MyAppState::didChangeAppLifecycleState(Qt::ApplicationState)
{
    // The only use of the hook is the app-open advertisement, which this platform does not show.
}

bool MyAppState::dark() const
{
    return m_themeMode == Dark || (m_themeMode == System && m_systemDark);
}

void MyAppState::setThemeMode(int mode)
{
    // The range is not checked here: both callers check it first.
    if (mode == m_themeMode)
        return;
    m_themeMode = mode;
    emit themeChanged();
}

void MyAppState::_changeThemeMode(int mode)
{
    if (mode < System || mode > Dark)
        return;
    setThemeMode(mode);
    _saveThemeMode(mode); // not awaited: the theme never waits for the disk
}

QCoro::Task<void> MyAppState::_loadThemeMode()
{
    QPointer<MyAppState> self(this);
    try {
        const auto stored = co_await Preferences::getInt(ThemeModeKey);
        if (!self)
            co_return;
        // Goes through setThemeMode, not _changeThemeMode, so the value just read is not written
        // back. No stored value, or one such as 7, leaves the mode alone.
        if (stored && *stored >= System && *stored <= Dark)
            setThemeMode(*stored);
    } catch (const std::exception &) {
        // Not shown to the user; the mode in memory stays as it is.
    }
}

QCoro::Task<void> MyAppState::_saveThemeMode(int mode)
{
    try {
        co_await Preferences::setInt(ThemeModeKey, mode);
    } catch (const std::exception &) {
    }
}

namespace {
const QString WindowGeometryKey = QStringLiteral("windowGeometry");

QCoro::Task<void> restoreGeometry(QPointer<QWindow> window)
{
    try {
        const auto stored = co_await Preferences::getString(WindowGeometryKey);
        // The QPointer becomes null if the window is destroyed during the read.
        if (!window || !stored)
            co_return;
        const QStringList parts = stored->split(QLatin1Char(','));
        if (parts.size() != 4)
            co_return;
        // "100,80,1200,800" gives a 1200 by 800 window at 100,80. A part that is no number becomes
        // 0.
        const QRect rect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
        // Only a place that is still on some screen; a missing monitor leaves the default.
        for (QScreen *screen : QGuiApplication::screens())
            if (screen->availableGeometry().intersects(rect) && rect.width() >= window->minimumWidth()
                && rect.height() >= window->minimumHeight()) {
                window->setGeometry(rect);
                co_return;
            }
    } catch (const std::exception &) {
    }
}
} // namespace

void MyAppState::restoreWindowGeometry(QWindow *window)
{
    restoreGeometry(window);
}

void MyAppState::saveWindowGeometry(QWindow *window)
{
    if (!window || window->visibility() == QWindow::Hidden)
        return;
    const QRect g = window->geometry();
    // The text is a parameter, not a capture: parameters live in the coroutine's own frame, while
    // captures would die with this temporary lambda at the first wait.
    [](QString text) -> QCoro::Task<void> {
        try {
            co_await Preferences::setString(WindowGeometryKey, text);
        } catch (const std::exception &) {
        }
    }(QStringLiteral("%1,%2,%3,%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()));
}
