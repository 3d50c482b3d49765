/*
 * Holds what screens have in common: a loader shown before a task, the delivery of a finished
 * report and the messages after a save. m_toldFailures carries over from one save to the next, so
 * a lasting failure is told once and withdrawn when it is gone.
 */
#include "ui/common/screen_state.h"

#include "core/waits.h"

#include <QPointer>

#include <chrono>

ScreenState::ScreenState(QObject *parent)
    : QObject(parent)
{ }

int ScreenState::loaderWaitMs() const
{
    return Waits::ms(2000);
}

void ScreenState::setLoaderVisible(bool visible)
{
    if (m_loaderVisible == visible)
        return;
    m_loaderVisible = visible;
    emit loaderVisibleChanged();
}

// The loader covers only the fixed wait and is hidden before the task starts. If the screen is
// destroyed during the wait, the task does not run.
QCoro::Task<void> ScreenState::_showLoaderAndRun(std::function<QCoro::Task<void>()> task)
{
    QPointer<ScreenState> self(this);
    setLoaderVisible(true);
    co_await Waits::exactly(std::chrono::milliseconds(loaderWaitMs()));
    if (!self)
        co_return;
    setLoaderVisible(false);
    co_await task();
}

QCoro::Task<void> ScreenState::presentReport(QCoro::Task<Reports::ReportResult> generation)
{
    QPointer<ScreenState> self(this);
    return Reports::deliverReport(
        std::move(generation), QPointer<QObject>(this),
        [self](Reports::ReportDocument document) {
            auto *preview = new PdfPreviewState(std::move(document));
            // The preview has no parent, so the QML engine is made its owner before the signal
            // hands it over.
            QQmlEngine::setObjectOwnership(preview, QQmlEngine::JavaScriptOwnership);
            emit self->previewReady(preview);
        },
        [self](QString message) { emit self->messageRequested(message, 4000, false); },
        [self](QString failure) { emit self->warningRequested(failure); });
}

// If A and B were told and a complete save fails with B and C, C is shown, A is withdrawn and B
// and C are remembered.
void ScreenState::tellSaveResult(const SaveResult &result)
{
    for (const QString &notice : result.notices)
        emit messageRequested(notice, -1, false);
    for (const QString &failure : result.failures)
        if (!m_toldFailures.contains(failure))
            emit messageRequested(failure, -1, false);
    if (!result.complete) {
        // A save that stopped early says nothing of the failures it did not reach.
        for (const QString &failure : result.failures)
            if (!m_toldFailures.contains(failure))
                m_toldFailures << failure;
        return;
    }
    for (const QString &told : std::as_const(m_toldFailures))
        if (!result.failures.contains(told))
            emit messageWithdrawn(told);
    m_toldFailures = result.failures;
}
