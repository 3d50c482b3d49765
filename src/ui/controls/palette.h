#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>

// The one palette of the user interface: every colour a screen shows, by role, for the light and
// the dark theme. QML reads the roles of the current theme; the application root keeps `dark` in
// step with its theme mode. Text roles ("onX", muted, error, ...) are chosen to reach a contrast
// of at least 4.5:1 on the roles they are drawn on, in both themes (tests/qml/tst_palette.qml).
class AppPalette : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(QColor brand READ brand NOTIFY changed)
    Q_PROPERTY(QColor onBrand READ onBrand NOTIFY changed)
    Q_PROPERTY(QColor onBrandMuted READ onBrandMuted NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor onBackground READ onBackground NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor card READ card NOTIFY changed)
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    Q_PROPERTY(QColor muted READ muted NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY changed)
    Q_PROPERTY(QColor badge READ badge NOTIFY changed)
    Q_PROPERTY(QColor onBadge READ onBadge NOTIFY changed)
    Q_PROPERTY(QColor highlight READ highlight NOTIFY changed)
    Q_PROPERTY(QColor cardAction READ cardAction NOTIFY changed)
    Q_PROPERTY(QColor price READ price NOTIFY changed)
    Q_PROPERTY(QColor credit READ credit NOTIFY changed)
    Q_PROPERTY(QColor debit READ debit NOTIFY changed)
    Q_PROPERTY(QColor tick READ tick NOTIFY changed)
    Q_PROPERTY(QColor cross READ cross NOTIFY changed)
    Q_PROPERTY(QColor info READ info NOTIFY changed)
    Q_PROPERTY(QColor danger READ danger NOTIFY changed)
    Q_PROPERTY(QColor onDanger READ onDanger NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor message READ message NOTIFY changed)
    Q_PROPERTY(QColor onMessage READ onMessage NOTIFY changed)
    Q_PROPERTY(QColor messageBrand READ messageBrand NOTIFY changed)
    Q_PROPERTY(QColor onMessageBrand READ onMessageBrand NOTIFY changed)
    Q_PROPERTY(QColor warning READ warning NOTIFY changed)
    Q_PROPERTY(QColor onWarning READ onWarning NOTIFY changed)
    Q_PROPERTY(QColor welcome READ welcome NOTIFY changed)
    Q_PROPERTY(QColor focus READ focus NOTIFY changed)
    Q_PROPERTY(QColor dim READ dim NOTIFY changed)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY changed)
    Q_PROPERTY(QColor spotlight READ spotlight NOTIFY changed)
    Q_PROPERTY(QColor creditOnBrand READ creditOnBrand NOTIFY changed)
    Q_PROPERTY(QColor debitOnBrand READ debitOnBrand NOTIFY changed)
    Q_PROPERTY(QColor creditFill READ creditFill NOTIFY changed)
    Q_PROPERTY(QColor debitFill READ debitFill NOTIFY changed)
    Q_PROPERTY(QColor onFill READ onFill NOTIFY changed)
    Q_PROPERTY(QColor headerStart READ headerStart NOTIFY changed)
    Q_PROPERTY(QColor headerEnd READ headerEnd NOTIFY changed)
    Q_PROPERTY(QColor onHeader READ onHeader NOTIFY changed)
    Q_PROPERTY(QColor headerChip READ headerChip NOTIFY changed)
    Q_PROPERTY(QColor dotInactive READ dotInactive NOTIFY changed)
    Q_PROPERTY(QColor panel READ panel NOTIFY changed)
    Q_PROPERTY(QColor accountTop READ accountTop NOTIFY changed)
    Q_PROPERTY(QColor accountBottom READ accountBottom NOTIFY changed)
    Q_PROPERTY(QColor dangerDeep READ dangerDeep NOTIFY changed)
    Q_PROPERTY(QColor previewGround READ previewGround NOTIFY changed)

public:
    struct Roles {
        QColor brand;          // the navy of headers, bands, the bottom bar and totals
        QColor onBrand;        // text and icons on brand
        QColor onBrandMuted;   // secondary text on brand (tabs not chosen)
        QColor background;     // the page behind everything
        QColor onBackground;   // body text on the page and on cards
        QColor surface;        // dialogs, drop-down lists, message-free panels
        QColor onSurface;      // text on surface
        QColor card;           // date cards and the edit table
        QColor border;         // card edges and table rules
        QColor muted;          // secondary text: times, hints, empty states
        QColor accent;         // chosen and focused things, filled buttons
        QColor onAccent;       // text and icons on accent
        QColor badge;          // the count badge
        QColor onBadge;        // text on badge
        QColor highlight;      // a highlighted row of a drop-down list
        QColor cardAction;     // the small outlined buttons of the cards
        QColor price;          // a price in a table
        QColor credit;         // money in (cash book)
        QColor debit;          // money out (cash book)
        QColor tick;           // the tick mark of a sheet item
        QColor cross;          // the cross mark of a sheet item
        QColor info;           // the edit action of a row
        QColor danger;         // destructive buttons
        QColor onDanger;       // text on danger
        QColor error;          // error text under a field
        QColor message;        // the message bar
        QColor onMessage;      // text on message
        QColor messageBrand;   // the message bar in brand colours
        QColor onMessageBrand; // text on messageBrand
        QColor warning;        // the message bar of a warning (something did not work, nothing lost)
        QColor onWarning;      // text on warning
        QColor welcome;        // the welcome panel's heading and icon
        QColor focus;          // the keyboard focus ring on brand-coloured buttons
        QColor dim;            // behind modal dialogs
        QColor scrim;          // behind the guided tour
        QColor shadow;         // soft shadows
        QColor spotlight;      // the guided tour's ring
        QColor creditOnBrand;  // money in on the brand band (cash-book summary)
        QColor debitOnBrand;   // money out on the brand band
        QColor creditFill;     // filled cash-in buttons
        QColor debitFill;      // filled cash-out buttons
        QColor onFill;         // text and icons on creditFill and debitFill
        QColor headerStart;    // the drawer header's gradient, top left
        QColor headerEnd;      // the drawer header's gradient, bottom right
        QColor onHeader;       // text and icons on the drawer header
        QColor headerChip;     // the e-mail chip on the drawer header
        QColor dotInactive;    // the introduction's dots of the other pages
        QColor panel;          // the rounded panel behind the introduction's images
        QColor accountTop;     // the account screens' band, top of its gradient (onBrand on it)
        QColor accountBottom;  // the same band's bottom
        QColor dangerDeep;     // the account deletion's label and icon
        QColor previewGround;  // behind a report's white pages, in both themes
    };

    explicit AppPalette(QObject *parent = nullptr)
        : QObject(parent)
    { }

    static const Roles &light();
    static const Roles &darkRoles();

    bool dark() const { return m_dark; }
    void setDark(bool dark);
    const Roles &roles() const { return m_dark ? darkRoles() : light(); }

    QColor brand() const { return roles().brand; }
    QColor onBrand() const { return roles().onBrand; }
    QColor onBrandMuted() const { return roles().onBrandMuted; }
    QColor background() const { return roles().background; }
    QColor onBackground() const { return roles().onBackground; }
    QColor surface() const { return roles().surface; }
    QColor onSurface() const { return roles().onSurface; }
    QColor card() const { return roles().card; }
    QColor border() const { return roles().border; }
    QColor muted() const { return roles().muted; }
    QColor accent() const { return roles().accent; }
    QColor onAccent() const { return roles().onAccent; }
    QColor badge() const { return roles().badge; }
    QColor onBadge() const { return roles().onBadge; }
    QColor highlight() const { return roles().highlight; }
    QColor cardAction() const { return roles().cardAction; }
    QColor price() const { return roles().price; }
    QColor credit() const { return roles().credit; }
    QColor debit() const { return roles().debit; }
    QColor tick() const { return roles().tick; }
    QColor cross() const { return roles().cross; }
    QColor info() const { return roles().info; }
    QColor danger() const { return roles().danger; }
    QColor onDanger() const { return roles().onDanger; }
    QColor error() const { return roles().error; }
    QColor message() const { return roles().message; }
    QColor onMessage() const { return roles().onMessage; }
    QColor messageBrand() const { return roles().messageBrand; }
    QColor onMessageBrand() const { return roles().onMessageBrand; }
    QColor warning() const { return roles().warning; }
    QColor onWarning() const { return roles().onWarning; }
    QColor welcome() const { return roles().welcome; }
    QColor focus() const { return roles().focus; }
    QColor dim() const { return roles().dim; }
    QColor scrim() const { return roles().scrim; }
    QColor shadow() const { return roles().shadow; }
    QColor previewGround() const { return roles().previewGround; }
    QColor spotlight() const { return roles().spotlight; }
    QColor creditOnBrand() const { return roles().creditOnBrand; }
    QColor debitOnBrand() const { return roles().debitOnBrand; }
    QColor creditFill() const { return roles().creditFill; }
    QColor debitFill() const { return roles().debitFill; }
    QColor onFill() const { return roles().onFill; }
    QColor headerStart() const { return roles().headerStart; }
    QColor headerEnd() const { return roles().headerEnd; }
    QColor onHeader() const { return roles().onHeader; }
    QColor headerChip() const { return roles().headerChip; }
    QColor dotInactive() const { return roles().dotInactive; }
    QColor panel() const { return roles().panel; }
    QColor accountTop() const { return roles().accountTop; }
    QColor accountBottom() const { return roles().accountBottom; }
    QColor dangerDeep() const { return roles().dangerDeep; }

signals:
    void changed();

private:
    bool m_dark = false;
};
