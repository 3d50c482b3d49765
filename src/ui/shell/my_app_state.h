#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QWindow>

// The application root's state: the theme mode (system, light, dark), kept under "themeMode". The
// colours of the two themes are the AppPalette's (controls/palette.h); the root keeps it in step.
class MyAppState : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MyAppState)

    Q_PROPERTY(int themeMode READ themeMode NOTIFY themeChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY themeChanged)
    Q_PROPERTY(int themeAnimationMs READ themeAnimationMs CONSTANT)
    Q_PROPERTY(int pageTransitionMs READ pageTransitionMs CONSTANT)

public:
    enum ThemeMode { System = 0, Light = 1, Dark = 2 };
    Q_ENUM(ThemeMode)

    explicit MyAppState(QObject *parent = nullptr);
    ~MyAppState() override;

    int themeMode() const { return m_themeMode; }
    bool dark() const;
    int themeAnimationMs() const { return 200; }
    // The fade from the splash screen and the introduction onwards.
    int pageTransitionMs() const { return 300; }

    // Sets the mode at once and stores it without waiting for the store.
    Q_INVOKABLE void _changeThemeMode(int mode);
    QCoro::Task<void> _loadThemeMode();

    // The window's size and position across runs, under "windowGeometry" ("x,y,width,height").
    Q_INVOKABLE void restoreWindowGeometry(QWindow *window);
    Q_INVOKABLE void saveWindowGeometry(QWindow *window);
    QCoro::Task<void> _saveThemeMode(int mode);

signals:
    void themeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setThemeMode(int mode);
    void didChangeAppLifecycleState(Qt::ApplicationState state);

    int m_themeMode = System;
    bool m_systemDark = false;
};
