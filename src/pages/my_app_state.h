#pragma once

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QWindow>

// The application root's state: the theme mode (system, light, dark), kept under "themeMode", and
// the colours of the light and dark themes.
class MyAppState : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MyAppState)

    Q_PROPERTY(int themeMode READ themeMode NOTIFY themeChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY themeChanged)
    Q_PROPERTY(int themeAnimationMs READ themeAnimationMs CONSTANT)
    Q_PROPERTY(QColor primary READ primary NOTIFY themeChanged)
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY themeChanged)
    Q_PROPERTY(QColor appBarBackground READ appBarBackground NOTIFY themeChanged)
    Q_PROPERTY(QColor appBarForeground READ appBarForeground NOTIFY themeChanged)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY themeChanged)
    Q_PROPERTY(QColor buttonBackground READ buttonBackground NOTIFY themeChanged)
    Q_PROPERTY(QColor buttonText READ buttonText NOTIFY themeChanged)
    Q_PROPERTY(QColor brand READ brand CONSTANT)

public:
    enum ThemeMode { System = 0, Light = 1, Dark = 2 };
    Q_ENUM(ThemeMode)

    explicit MyAppState(QObject *parent = nullptr);
    ~MyAppState() override;

    int themeMode() const { return m_themeMode; }
    bool dark() const;
    int themeAnimationMs() const { return 200; }
    QColor primary() const;
    QColor pageBackground() const;
    QColor appBarBackground() const;
    QColor appBarForeground() const;
    QColor textColor() const;
    QColor buttonBackground() const;
    QColor buttonText() const;
    QColor brand() const { return QColor(0x0E, 0x0D, 0x65); }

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
    Qt::ApplicationState m_lifecycle = Qt::ApplicationActive;
};
