#pragma once

#include "books/daily_book.h"
#include "services/orderly_exit.h"
#include "services/record_store.h"
#include "ui/common/screen_state.h"
#include "ui/insights/book_insights.h"
#include "ui/main/daily_items_model.h"
#include "ui/main/date_card_model.h"

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class DailyBookStore;

// The main screen's state: the daily book with its selections, its loading and saving, and
// everything the screen shows, as values QML binds to.
class TallovanState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString appVersion READ appVersion NOTIFY appVersionChanged)
    Q_PROPERTY(int selectedTabIndex READ selectedTabIndex WRITE setSelectedTabIndex NOTIFY changed)
    Q_PROPERTY(bool hasSelectedDate READ hasSelectedDate NOTIFY changed)
    Q_PROPERTY(QString selectedDateKey READ selectedDateKey NOTIFY changed)
    Q_PROPERTY(bool showViewAll READ showViewAll NOTIFY changed)
    // Their own signal: the drop-downs measure every label when their lists change.
    Q_PROPERTY(QVariantList weekOptions READ weekOptions NOTIFY optionsChanged)
    Q_PROPERTY(QVariantList monthOptions READ monthOptions NOTIFY optionsChanged)
    Q_PROPERTY(int monthOptionIndex READ monthOptionIndex NOTIFY changed)
    Q_PROPERTY(QString grandTotal READ grandTotal NOTIFY changed)
    Q_PROPERTY(DateCardModel *allCards READ allCards CONSTANT)
    Q_PROPERTY(DateCardModel *weeklyCards READ weeklyCards CONSTANT)
    Q_PROPERTY(DateCardModel *monthlyCards READ monthlyCards CONSTANT)
    // Today's key: the add dialog proposes it when it opens, also in a window left open past
    // midnight.
    Q_PROPERTY(QString defaultEntryDate READ defaultEntryDate NOTIFY dayChanged)
    // A backup runs off the UI thread (the day's first, or one asked for on the restore screen).
    Q_PROPERTY(bool backupBusy READ backupBusy NOTIFY backupBusyChanged)
    // Dates whose last change could not be saved (kept only in this window), for the close prompt:
    // "1 change could not be saved".
    Q_PROPERTY(int unsavedCount READ unsavedCount NOTIFY unsavedChanged)
    Q_PROPERTY(QString unsavedText READ unsavedText NOTIFY unsavedChanged)
    // Whether entries may be added, changed or deleted now; when not, `changeRefusal` says why.
    // Changes are refused while a load runs and after a load that left saves blocked: an entry
    // taken then could never be saved, and the next load would replace it.
    Q_PROPERTY(bool canChange READ canChange NOTIFY canChangeChanged)
    Q_PROPERTY(QString changeRefusal READ changeRefusal NOTIFY canChangeChanged)
    // The optional monthly budget (0: none; the drawer's setting) and the shown month's spending
    // against it, for the Monthly tab's bar: "Spent 32,000 · 64 % of 50,000", the filled share
    // (0 to 1) and whether the spending is past the budget.
    Q_PROPERTY(double monthlyBudget READ monthlyBudget WRITE setMonthlyBudget NOTIFY changed)
    Q_PROPERTY(bool budgetShown READ budgetShown NOTIFY changed)
    Q_PROPERTY(QString budgetText READ budgetText NOTIFY changed)
    Q_PROPERTY(double budgetFill READ budgetFill NOTIFY changed)
    Q_PROPERTY(bool overBudget READ overBudget NOTIFY changed)
    // Changes are refused because the last load failed: Retry can help.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY canChangeChanged)
    // The book's insights and search, kept up to date with every change (the insights screen and
    // the search read them).
    Q_PROPERTY(BookInsights *insights READ insights CONSTANT)
    // The first load has settled and the loading wait begun: what the tabs' first frame does not
    // show can be made now without holding that frame back.
    Q_PROPERTY(bool firstLoadSettled READ firstLoadSettled NOTIFY firstLoadSettledChanged)

public:
    explicit TallovanState(QObject *parent = nullptr);
    ~TallovanState() override;

    void componentComplete() override;

    bool backupBusy() const;
    int unsavedCount() const { return int(m_unsavedDates.size()); }
    QString unsavedText() const;
    QString appVersion() const { return _appVersion; }
    int selectedTabIndex() const { return m_book._selectedTabIndex; }
    void setSelectedTabIndex(int index);
    bool hasSelectedDate() const { return m_book._selectedDate.has_value(); }
    QString selectedDateKey() const;
    bool showViewAll() const;
    QVariantList weekOptions() const { return m_weekOptions; }
    QVariantList monthOptions() const { return m_monthOptions; }
    int monthOptionIndex() const { return m_monthOptionIndex; }
    QString grandTotal() const { return m_grandTotal; }
    DateCardModel *allCards() const { return m_cards[DailyBook::AllTab]; }
    DateCardModel *weeklyCards() const { return m_cards[DailyBook::WeeklyTab]; }
    DateCardModel *monthlyCards() const { return m_cards[DailyBook::MonthlyTab]; }
    QString defaultEntryDate() const { return m_book._defaultEntryDate; }
    // Called by a timer just after each midnight (and by tests that move the clock): when the day
    // changed, "Today" and "Yesterday", the current week and month and the proposed date move
    // on, and the reminders are armed for the new day.
    void checkDayChange();
    bool canChange() const { return m_changes.canChange(); }
    QString changeRefusal() const;
    bool loadFailed() const { return m_changes.loadFailed(); }

    double monthlyBudget() const { return double(m_monthlyBudget); }
    void setMonthlyBudget(double budget);
    bool budgetShown() const { return m_monthlyBudget > 0; }
    QString budgetText() const { return m_budgetText; }
    double budgetFill() const { return m_budgetFill; }
    bool overBudget() const { return m_overBudget; }

    const DailyBook &book() const { return m_book; }
    BookInsights *insights() const { return m_insights; }
    bool firstLoadSettled() const { return m_firstLoadSettled; }

    // Start-up: load, then the once-a-day message, the showcase and the reminders.
    void initState();
    QCoro::Task<void> _loadSavedData();
    QCoro::Task<void> _saveData();
    QCoro::Task<void> _deleteAllItems(QString date);
    QCoro::Task<void> _loadData();
    void _getAppVersion();
    QCoro::Task<void> _showTodaySummaryIfNeeded();
    QCoro::Task<void> _checkFirstTimeTutorial();

    // The date cards of a tab (0 All, 1 Weekly, 2 Monthly).
    Q_INVOKABLE DateCardModel *cards(int tab) const;
    // The items of a date as the edit page changes them; the date's cards follow each change.
    Q_INVOKABLE DailyItemsModel *itemsOf(const QString &dateKey);
    Q_INVOKABLE void selectWeek(double msSinceEpoch);
    Q_INVOKABLE void selectMonth(double msSinceEpoch);
    Q_INVOKABLE void viewAll();
    // The search picker's choice; the same date again changes nothing.
    Q_INVOKABLE void selectDate(const QString &dateKey);

    // The add dialog: the errors of the typed values ("nameError", "priceError"), why no entry
    // can be taken now ("refusal", see canChange) and whether the entry was taken; once taken,
    // entrySaved() follows when the save has ended.
    Q_INVOKABLE QVariantMap submitEntry(const QString &name, const QString &price, const QString &dateKey,
                                        const QString &time);
    Q_INVOKABLE QString currentTimeText() const;
    Q_INVOKABLE void deleteAllItems(const QString &dateKey);
    // The edit page is being left: its changes are saved now.
    Q_INVOKABLE void editPageClosed();
    // The first-run showcase is on screen: it is not offered again.
    Q_INVOKABLE void showcaseStarted();
    Q_INVOKABLE void startDailyReceipt(const QString &dateKey);
    Q_INVOKABLE void startWeeklyReceipt();
    Q_INVOKABLE void startMonthlyReceipt();
    // Reads the book again from the store now in use (after a sign-in or sign-out, or to retry a
    // cloud that could not be read).
    Q_INVOKABLE void reload();
    // The system back action ends the process.
    Q_INVOKABLE void handleBackAction();
    // Writes the dates whose change could not be saved to `file` as a daily CSV (what "Import"
    // takes back). Returns the error text; empty when written.
    Q_INVOKABLE QString saveUnsavedCopy(const QUrl &file);

    // How the back action ends the process; tests replace it.
    static void setExitHook(std::function<void(int)> hook);

signals:
    void canChangeChanged();
    void backupBusyChanged();
    void unsavedChanged();
    void appVersionChanged();
    void optionsChanged();
    void showcaseRequested();
    void entrySaved();
    // Start-up ran its last step (tests wait for it).
    void startUpFinished();
    void firstLoadSettledChanged();
    void dayChanged();

private:
    // The dates of the book changed, or a selection did: each tab moves to its new dates, and the
    // week and month drop-downs follow now or, at the first load, once the loading wait has begun.
    enum class Options { Now, Later };
    void updateViews(Options options = Options::Now);
    void updateOptions();
    // Runs `next` once the window showing this screen has drawn a frame (at once without one).
    void whenFirstFrameShown(std::function<void()> next);
    // The load and what follows it in the start-up sequence.
    void startLoad();
    // The items of a date changed.
    void dateChanged(const QString &key);
    // The date was just added to the book, whose newest week was `latestWeekBefore` before it.
    void dateAdded(const QString &key, const QDateTime &latestWeekBefore);
    void updateTotals();
    void loadStarted();
    void loadEnded(const RecordStore::LoadOutcome &outcome);
    QCoro::Task<void> _afterFirstFrame();
    // With TALLOVAN_REPORT_FIRST_FRAME set: a console line once the tabs are on the screen.
    void reportFirstFrameWithBook();
    QCoro::Task<void> _saveAfterAdd();
    void armDayTimer();
    QCoro::Task<void> _rearmRemindersForNewDay();
    // The prices that count 0 in the totals, told once for each new list of them.
    void tellUncountedPrices();

    bool m_firstLoadSettled = false;
    bool m_optionsAfterWait = false;
    DailyBook m_book;
    std::shared_ptr<DailyBookStore> m_store;
    QString _appVersion;
    bool m_firstLoad = true;
    // Loads running (or waiting for the account's session), and whether the last one left
    // changes blocked. The book takes changes before its first load has begun, as a screen without a
    // window (a test, a tool) never starts one.
    RecordStore::ChangeGate m_changes{RecordStore::Book::Daily, false};
    bool m_started = false;

    DayItemModels *m_itemModels = nullptr;
    BookInsights *m_insights = nullptr;
    DateCardModel *m_cards[3] = {};
    QVariantList m_weekOptions;
    QVariantList m_monthOptions;
    int m_monthOptionIndex = -1;
    QString m_grandTotal;
    qint64 m_monthlyBudget = 0;
    QString m_budgetText;
    double m_budgetFill = 0;
    bool m_overBudget = false;
    QStringList m_unsavedDates; // the dates the last save could not write
    QString m_toldUncounted;
    QDate m_today;
    QTimer *m_dayTimer = nullptr;
    bool m_remindersArmed = false; // start-up armed them: notifications are on
    // The week and the month shown are the current ones (not chosen by the user), so they move
    // on with the day.
    bool m_weekFollowsToday = false;
    bool m_monthFollowsToday = true;
    int m_savesRunning = 0;
    std::unique_ptr<OrderlyExit::Participant> m_exitParticipant;
};
