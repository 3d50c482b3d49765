#pragma once

#include "ui/insights/book_insights.h"
#include "ui/insights/insights_models.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

// The search of the book by item name (the search panel's, and the insights screen's within the
// shown year): the matches as a list model, their count and total as one line, following the book
// as it changes.
class BookSearchState : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(BookInsights *book READ book WRITE setBook NOTIFY bookChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // Only this year's items; 0 searches every date.
    Q_PROPERTY(int year READ year WRITE setYear NOTIFY yearChanged)
    Q_PROPERTY(SearchResultsModel *results READ results CONSTANT)
    // "Milk: 48 times, 2,880 in 2025"; empty while nothing is searched.
    Q_PROPERTY(QString summary READ summary NOTIFY resultsChanged)
    Q_PROPERTY(int count READ count NOTIFY resultsChanged)

public:
    explicit BookSearchState(QObject *parent = nullptr);

    BookInsights *book() const { return m_book; }
    void setBook(BookInsights *book);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    int year() const { return m_year; }
    void setYear(int year);
    SearchResultsModel *results() const { return m_results; }
    QString summary() const { return m_summary; }
    int count() const { return int(m_count); }

signals:
    void bookChanged();
    void queryChanged();
    void yearChanged();
    void resultsChanged();

private:
    // `sameSearch`: the book changed, not the query or the year.
    void update(bool sameSearch = false);

    QPointer<BookInsights> m_book;
    QMetaObject::Connection m_bookConnection;
    QString m_query;
    int m_year = 0;
    SearchResultsModel *m_results = nullptr;
    QString m_summary;
    qint64 m_count = 0;
};
