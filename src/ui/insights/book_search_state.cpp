/*
 * Searches the book for a query, optionally within one year, and shows the outcome as a list of
 * matches, a count and one summary line. The setters for book, query and year ignore an unchanged
 * value, announce their own property and then run update(), which fills the model before it
 * announces the summary and count.
 */
#include "ui/insights/book_search_state.h"

#include "ui/insights/insights_texts.h"

BookSearchState::BookSearchState(QObject *parent)
    : QObject(parent)
    , m_results(new SearchResultsModel(this))
{ }

// The old book's connection is cut before the new one is stored, so only the current book can
// trigger a search. Its changes pass `true`, which updates the rows by difference instead of
// resetting the list.
void BookSearchState::setBook(BookInsights *book)
{
    if (m_book == book)
        return;
    disconnect(m_bookConnection);
    m_book = book;
    if (book)
        m_bookConnection = connect(book, &BookInsights::bookChanged, this, [this] { update(true); });
    emit bookChanged();
    update();
}

void BookSearchState::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    m_query = query;
    emit queryChanged();
    update();
}

void BookSearchState::setYear(int year)
{
    if (m_year == year)
        return;
    m_year = year;
    emit yearChanged();
    update();
}

void BookSearchState::update(bool sameSearch)
{
    // The simplified text decides whether there is anything to search and labels the summary;
    // find() gets the query as typed.
    const QString shown = m_query.simplified();
    BookSearch::Result result;
    if (m_book && !shown.isEmpty())
        result = m_book->search().find(m_query, m_year > 0 ? std::optional<int>(m_year) : std::nullopt);
    const QString where = m_year > 0 ? QStringLiteral(" in %1").arg(m_year) : QStringLiteral(" in the whole book");
    QString summary;
    if (shown.isEmpty())
        summary.clear();
    else if (result.count == 0)
        summary = shown + QStringLiteral(": not found") + where;
    else
        summary = QStringLiteral("%1: %2, %3%4")
                      .arg(shown,
                           result.count == 1 ? QStringLiteral("1 time") : QStringLiteral("%1 times").arg(result.count),
                           InsightsTexts::amount(double(result.total)), where);
    if (sameSearch)
        m_results->apply(std::move(result.matches));
    else
        m_results->replace(std::move(result.matches));
    if (summary != m_summary || result.count != m_count) {
        m_summary = summary;
        m_count = result.count;
        emit resultsChanged();
    }
}
