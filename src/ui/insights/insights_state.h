#pragma once

#include "books/cash_book.h"
#include "ui/common/screen_state.h"
#include "ui/insights/book_insights.h"
#include "ui/insights/book_search_state.h"
#include "ui/insights/insights_models.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <memory>

class CashBookStore;

// The insights screen's state: a month or a year of the daily book as day bars, month bars and
// the items that cost most, the cash book's flow over the year, and a search within the year.
// It reads the book's insights kept by the main screen's state and follows each changed date.
// "Now" is the clock's (Clock::instance()).
class InsightsState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(BookInsights *book READ book WRITE setBook NOTIFY bookChanged)
    // A year (true) or a month (false).
    Q_PROPERTY(bool yearly READ yearly WRITE setYearly NOTIFY changed)
    Q_PROPERTY(int year READ year NOTIFY changed)
    Q_PROPERTY(int month READ month NOTIFY changed)
    Q_PROPERTY(QString periodLabel READ periodLabel NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY changed)
    // The period has no items: the screen says so instead of drawing empty charts.
    Q_PROPERTY(bool hasSpending READ hasSpending NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(QString averageText READ averageText NOTIFY changed)
    // "+12 % on November"; empty when the previous period spent nothing.
    Q_PROPERTY(QString changeText READ changeText NOTIFY changed)
    // The twelve months' bars and their average (the line across them, as a fraction of the
    // highest bar).
    Q_PROPERTY(bool hasMonthSpending READ hasMonthSpending NOTIFY changed)
    Q_PROPERTY(QString monthAverageText READ monthAverageText NOTIFY changed)
    Q_PROPERTY(double monthAverageFraction READ monthAverageFraction NOTIFY changed)
    Q_PROPERTY(InsightsRowsModel *dayBars READ dayBars CONSTANT)
    Q_PROPERTY(InsightsRowsModel *monthBars READ monthBars CONSTANT)
    Q_PROPERTY(InsightsRowsModel *topItems READ topItems CONSTANT)
    Q_PROPERTY(InsightsRowsModel *cashFlow READ cashFlow CONSTANT)
    // The cash book: read once when the screen opens; a failure is told, never drawn as no money.
    Q_PROPERTY(bool cashLoaded READ cashLoaded NOTIFY cashChanged)
    Q_PROPERTY(QString cashError READ cashError NOTIFY cashChanged)
    Q_PROPERTY(bool hasCashFlow READ hasCashFlow NOTIFY cashChanged)
    Q_PROPERTY(BookSearchState *search READ search CONSTANT)

public:
    explicit InsightsState(QObject *parent = nullptr);
    ~InsightsState() override;

    void componentComplete() override;

    BookInsights *book() const { return m_book; }
    void setBook(BookInsights *book);
    bool yearly() const { return m_yearly; }
    void setYearly(bool yearly);
    int year() const { return m_year; }
    int month() const { return m_month; }
    QString periodLabel() const;
    bool canGoBack() const;
    bool canGoForward() const;
    bool hasSpending() const { return m_itemCount > 0; }
    QString emptyText() const;
    QString totalText() const { return m_totalText; }
    QString averageText() const { return m_averageText; }
    QString changeText() const { return m_changeText; }
    bool hasMonthSpending() const { return m_hasMonthSpending; }
    QString monthAverageText() const { return m_monthAverageText; }
    double monthAverageFraction() const { return m_monthAverageFraction; }
    InsightsRowsModel *dayBars() const { return m_dayBars; }
    InsightsRowsModel *monthBars() const { return m_monthBars; }
    InsightsRowsModel *topItems() const { return m_topItems; }
    InsightsRowsModel *cashFlow() const { return m_cashFlow; }
    bool cashLoaded() const { return m_cashLoaded; }
    QString cashError() const { return m_cashError; }
    bool hasCashFlow() const { return m_hasCashFlow; }
    BookSearchState *search() const { return m_search; }

    Q_INVOKABLE void back();
    Q_INVOKABLE void forward();
    // A month bar's click: that month, shown as a month.
    Q_INVOKABLE void showMonth(int year, int month);

    // The cash book's transactions, as read (the cash screen's load does the same).
    void setCashTransactions(CashTransactions transactions);
    QCoro::Task<void> _loadCash();

signals:
    void bookChanged();
    void cashChanged();

private:
    // Everything the period shows, worked out again from the book's per-date totals.
    void refresh();
    void refreshCash();
    void dateChanged(const QString &key);
    QDate periodStart() const;
    QDate periodEnd() const;

    QPointer<BookInsights> m_book;
    QMetaObject::Connection m_bookConnection;
    bool m_yearly = false;
    int m_year = 0;
    int m_month = 0;
    bool m_started = false;

    qint64 m_itemCount = 0;
    QString m_totalText;
    QString m_averageText;
    QString m_changeText;
    bool m_hasMonthSpending = false;
    QString m_monthAverageText;
    double m_monthAverageFraction = 0;
    InsightsRowsModel *m_dayBars = nullptr;
    InsightsRowsModel *m_monthBars = nullptr;
    InsightsRowsModel *m_topItems = nullptr;
    InsightsRowsModel *m_cashFlow = nullptr;
    BookSearchState *m_search = nullptr;

    std::shared_ptr<CashBookStore> m_cashStore;
    CashTransactions m_cash;
    bool m_cashLoaded = false;
    QString m_cashError;
    bool m_hasCashFlow = false;
};
