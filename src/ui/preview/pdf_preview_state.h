#pragma once

#include "reports/report_layout.h"

#include <QBuffer>
#include <QImage>
#include <QObject>
#include <QPdfDocument>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickPaintedItem>

#include <functional>

// The preview screen's state: one finished report, its pages rendered from the PDF bytes it saves
// to, and the print and share actions. Made by the screen that generated the report; the page
// shows it and drops it when closed.
class PdfPreviewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screen that generated the report")

    Q_PROPERTY(QString fileName READ fileName CONSTANT)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY pagesChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY pagesChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY pagesChanged)
    Q_PROPERTY(bool canPrint READ canPrint CONSTANT)
    Q_PROPERTY(bool canShare READ canShare CONSTANT)
    Q_PROPERTY(QString pageFormat READ pageFormat CONSTANT)

public:
    PdfPreviewState(Reports::ReportDocument report, QObject *parent = nullptr);
    ~PdfPreviewState() override;

    // The proposed file name, shortened to what a file system takes (255 bytes), the end kept.
    static QString fittingFileName(const QString &name);
    QString fileName() const { return m_report.fileName; }
    int pageCount() const;
    bool loading() const { return m_loading; }
    QString errorText() const { return m_error; }
    bool canPrint() const { return true; } // the print dialog always offers at least a PDF file
    bool canShare() const { return true; } // on the desktop, sharing is saving a copy
    // "Letter" in the United States, Canada and Mexico, else "A4": what the printer is first
    // offered; the report keeps its A4 layout either way.
    QString pageFormat() const;

    // Saves the document to bytes and opens them for display; errors go to errorText.
    Q_INVOKABLE void load();
    // The system's print dialog; the document is printed as laid out on A4, fitted to the paper.
    Q_INVOKABLE void print();
    // A save dialog proposing the file name, then the offer to open the saved file.
    Q_INVOKABLE void share();
    // Opens a saved copy with the desktop's PDF program; without one a warning names the folder
    // the copy is in (the console alone would leave the user guessing).
    Q_INVOKABLE bool openSaved(const QString &path);
    // How files are opened (QDesktopServices); tests replace it. Empty: the default.
    static void setFileOpener(std::function<bool(const QUrl &)> opener);
    // Page size in points, for the page's aspect ratio.
    Q_INVOKABLE QSizeF pagePointSize(int page) const;

    // Writes the bytes to path; an empty result means done, else the reason.
    QString saveTo(const QString &path) const;
    QImage renderPage(int page, QSize pixels);
    const Reports::ReportDocument &report() const { return m_report; }

signals:
    void pagesChanged();
    // A warning for the page's message bar.
    void warningRequested(const QString &text);

private:
    Reports::ReportDocument m_report;
    QByteArray m_bytes;
    QBuffer m_buffer;
    QPdfDocument m_pdf;
    bool m_loading = false;
    QString m_error;
};

// One page of a preview, rendered at the item's size.
class PdfPageItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PdfPreviewState *preview READ preview WRITE setPreview NOTIFY previewChanged)
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged)

public:
    explicit PdfPageItem(QQuickItem *parent = nullptr);
    PdfPreviewState *preview() const { return m_preview; }
    void setPreview(PdfPreviewState *preview);
    int page() const { return m_page; }
    void setPage(int page);
    void paint(QPainter *painter) override;

signals:
    void previewChanged();
    void pageChanged();

private:
    QPointer<PdfPreviewState> m_preview;
    int m_page = 0;
    QImage m_cache;
};
