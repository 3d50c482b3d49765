/*
 * Shows a report as PDF pages and lets the user print it, save it and open the saved file. The
 * state object turns the report into bytes, loads them into a PDF document through a buffer and
 * announces each change with pagesChanged. The page item answers that signal by dropping its
 * cached image and asking the state to render its page again. Until load() has succeeded there are
 * no pages, so the item paints only its white fill. Saving and printing go back to the report
 * itself, not to the loaded preview.
 */
#include "pdf_preview_state.h"

#include "core/console.h"
#include "core/file_writing.h"
#include "core/storage_error.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QUrl>

namespace {
std::function<bool(const QUrl &)> &fileOpener()
{
    // One opener for the whole process, empty until one is set. While it is empty, openSaved()
    // uses the desktop's own handler, so setting an empty function brings that back.
    static std::function<bool(const QUrl &)> opener;
    return opener;
}
} // namespace

void PdfPreviewState::setFileOpener(std::function<bool(const QUrl &)> opener)
{
    fileOpener() = std::move(opener);
}

bool PdfPreviewState::openSaved(const QString &path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    const bool opened = fileOpener() ? fileOpener()(url) : QDesktopServices::openUrl(url);
    if (!opened) {
        const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
        Console::line(QStringLiteral("Could not open ") + QDir::toNativeSeparators(path));
        emit warningRequested(
            QStringLiteral("No program to open PDF files was found. The receipt is saved in %1").arg(folder));
    }
    return opened;
}

PdfPreviewState::PdfPreviewState(Reports::ReportDocument report, QObject *parent)
    : QObject(parent)
    , m_report(std::move(report))
{ }

PdfPreviewState::~PdfPreviewState()
{
    // The PDF document reads through m_buffer, so it lets go of it here, before any member is
    // destroyed.
    m_pdf.close();
}

int PdfPreviewState::pageCount() const
{
    return m_pdf.status() == QPdfDocument::Status::Ready ? m_pdf.pageCount() : 0;
}

QString PdfPreviewState::pageFormat() const
{
    const auto country = QLocale::system().territory();
    const bool letter = country == QLocale::UnitedStates || country == QLocale::Canada || country == QLocale::Mexico;
    return letter ? QStringLiteral("Letter") : QStringLiteral("A4");
}

void PdfPreviewState::load()
{
    m_loading = true;
    m_error.clear();
    emit pagesChanged();
    // The order matters: the document stops reading the buffer before the buffer closes, and
    // QBuffer ignores setBuffer() while it is open. Both are released before m_bytes is replaced.
    m_pdf.close();
    m_buffer.close();
    try {
        if (!m_report.document)
            throw std::runtime_error("There is no document");
        m_bytes = m_report.bytes();
    } catch (const std::exception &e) {
        m_error = QStringLiteral("Unable to make the document: ") + QString::fromUtf8(e.what());
        m_loading = false;
        emit pagesChanged();
        return;
    }
    m_buffer.setBuffer(&m_bytes);
    // The buffer refers to m_bytes without copying it, so m_bytes must stay unchanged for as long
    // as the document is loaded.
    m_buffer.open(QIODevice::ReadOnly);
    m_pdf.load(&m_buffer);
    if (m_pdf.status() == QPdfDocument::Status::Error || m_pdf.error() != QPdfDocument::Error::None)
        m_error = QStringLiteral("Unable to display the document");
    m_loading = false;
    emit pagesChanged();
}

QSizeF PdfPreviewState::pagePointSize(int page) const
{
    const QSizeF s = m_pdf.pagePointSize(page);
    // A page without a usable size gets a fixed portrait one, so the result is never empty.
    return s.isEmpty() ? QSizeF(595.28, 841.89) : s;
}

QImage PdfPreviewState::renderPage(int page, QSize pixels)
{
    // Pages count from 0: with 3 pages, page 3 already gives a null image. A document that is not
    // ready counts 0 pages and is refused here too.
    if (pageCount() <= page || pixels.isEmpty())
        return {};
    return m_pdf.render(page, pixels);
}

QString PdfPreviewState::saveTo(const QString &path) const
{
    try {
        writeWholeFile(path, m_report.bytes()); // saved afresh, as for every use
    } catch (const StorageError &e) {
        return e.message();
    }
    // An empty text means the file was written.
    return {};
}

void PdfPreviewState::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_report.fileName);
    // Set before the dialog is made, so that it starts from the paper size of the system's region.
    printer.setPageSize(pageFormat() == QLatin1String("Letter") ? QPageSize(QPageSize::Letter)
                                                                : QPageSize(QPageSize::A4));
    QPrintDialog dialog(&printer);
    dialog.setWindowTitle(QStringLiteral("Print %1").arg(m_report.fileName));
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        m_report.document->print(printer);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error printing PDF: ") + QString::fromUtf8(e.what()));
        QMessageBox::warning(nullptr, QStringLiteral("Print"), QStringLiteral("The document could not be printed."));
    }
}

QString PdfPreviewState::fittingFileName(const QString &name)
{
    // File systems take names of at most 255 bytes; the tail holds the kind, the date and ".pdf".
    constexpr qsizetype maxBytes = 255, keptTail = 40;
    if (name.toUtf8().size() <= maxBytes)
        return name;
    const QString tail = name.right(keptTail);
    QString head = name.left(name.size() - tail.size());
    // The limit is in UTF-8 bytes, but the cuts are in UTF-16 units, so the size is measured again
    // after each cut. A name of 300 ASCII letters keeps its last 40, and the head shrinks from 260
    // to 215, which makes 255.
    while (!head.isEmpty() && (head + tail).toUtf8().size() > maxBytes)
        head.chop(1);
    // The last cut may have split a surrogate pair; the half left over is no character and goes
    // too.
    if (!head.isEmpty() && head.back().isHighSurrogate())
        head.chop(1);
    return head + tail;
}

void PdfPreviewState::share()
{
    const QString title = m_report.fileName.startsWith(QLatin1String("Cashbook_Statement_"))
        ? QStringLiteral("Save Statement")
        : QStringLiteral("Save Receipt");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path
        = QFileDialog::getSaveFileName(nullptr, title, QDir(folder).filePath(fittingFileName(m_report.fileName)),
                                       QStringLiteral("PDF documents (*.pdf)"));
    // The user cancelled the dialog.
    if (path.isEmpty())
        return;
    const QString error = saveTo(path);
    if (!error.isEmpty()) {
        Console::line(QStringLiteral("Error saving PDF: ") + error);
        QMessageBox::warning(nullptr, title,
                             QStringLiteral("Could not save %1:\n%2").arg(QDir::toNativeSeparators(path), error));
        return;
    }
    const auto answer = QMessageBox::question(
        nullptr, title, QStringLiteral("Saved as %1.\nOpen it now?").arg(QDir::toNativeSeparators(path)),
        QMessageBox::Open | QMessageBox::Close, QMessageBox::Open);
    if (answer == QMessageBox::Open)
        openSaved(path);
}

PdfPageItem::PdfPageItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setFillColor(Qt::white);
    connect(this, &QQuickItem::widthChanged, this, [this] { m_cache = {}; });
}

void PdfPageItem::setPreview(PdfPreviewState *preview)
{
    if (m_preview == preview)
        return;
    // Otherwise the former preview would go on clearing this item's cache and repainting it.
    if (m_preview)
        disconnect(m_preview, nullptr, this, nullptr);
    m_preview = preview;
    m_cache = {};
    if (m_preview)
        connect(m_preview, &PdfPreviewState::pagesChanged, this, [this] {
            // New pages may have the same pixel size as the old ones, which the size check in
            // paint() would not notice.
            m_cache = {};
            update();
        });
    emit previewChanged();
    update();
}

void PdfPageItem::setPage(int page)
{
    if (m_page == page)
        return;
    m_page = page;
    m_cache = {};
    emit pageChanged();
    update();
}

void PdfPageItem::paint(QPainter *painter)
{
    if (!m_preview)
        return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The image is made in device pixels to stay sharp: 400 x 500 at a ratio of 1.5 renders 600 x
    // 750, drawn back into 400 x 500.
    const QSize pixels = (QSizeF(width(), height()) * dpr).toSize();
    // Rendered once per size: scrolling repaints from the cache.
    if (m_cache.size() != pixels)
        m_cache = m_preview->renderPage(m_page, pixels);
    // A null image has size 0 x 0, so a failed rendering is tried again at the next paint.
    if (!m_cache.isNull())
        painter->drawImage(QRectF(0, 0, width(), height()), m_cache);
}
