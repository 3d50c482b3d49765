#pragma once

#include "reports/report_layout.h"
#include "services/save_result.h"
#include "ui/preview/pdf_preview_state.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QStringList>

#include <functional>

// What the screens with a book share (the main screen, the sheets, the cash book): the loading
// flag, the message bar's signals, the busy loader in front of a report, the hand-off of a report
// to the preview, and the bars of the screen's own saves.
class ScreenState
    : public QObject
    , public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ANONYMOUS

    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool loaderVisible READ loaderVisible NOTIFY loaderVisibleChanged)

public:
    bool isLoading() const { return _isLoading; }
    bool loaderVisible() const { return m_loaderVisible; }

    void classBegin() override { }

    // The busy loader ("Preparing Receipt") for the screen's loader wait, then `task`, awaited. The
    // loader is closed before the task runs; the task does not run when the screen closed
    // meanwhile, and its failure passes on.
    QCoro::Task<void> _showLoaderAndRun(std::function<QCoro::Task<void>()> task);

signals:
    void isLoadingChanged();
    void changed();
    void loaderVisibleChanged();
    // durationMs < 0: the message stays until dismissed.
    void messageRequested(const QString &text, int durationMs, bool darkBlue);
    // A report that could not be made: a warning bar.
    void warningRequested(const QString &text);
    // A message asked for before no longer holds (a failed save has since succeeded).
    void messageWithdrawn(const QString &text);
    // The signed-in user's data could not be read ("Could not reach your cloud data: <reason>");
    // nothing is written to the cloud until a load works.
    void cloudLoadFailed(const QString &text);
    // A report is ready: the screen opens the preview with it.
    void previewReady(PdfPreviewState *preview);

protected:
    explicit ScreenState(QObject *parent = nullptr);

    // How long the busy loader shows before a report.
    virtual int loaderWaitMs() const;
    // Awaits a report and hands it to the preview, or tells why there is none (Reports::deliverReport);
    // nothing when the screen has gone by then.
    QCoro::Task<void> presentReport(QCoro::Task<Reports::ReportResult> generation);
    // Tells the result of one of this screen's saves: each notice in a bar that stays, and each
    // failure once, not once per change, until it is saved or fails otherwise; then its bar goes.
    void tellSaveResult(const SaveResult &result);

    bool _isLoading = true;

private:
    void setLoaderVisible(bool visible);

    bool m_loaderVisible = false;
    QStringList m_toldFailures; // the failures told and not saved since
};
