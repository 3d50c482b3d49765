/*
 * Reads PDF bytes back through Qt's PDF module so that tests can check page texts and pixels, and
 * teaches GoogleTest to print Qt strings in failure messages. Texts are extracted once on
 * construction, while images are drawn on request.
 */
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << l.join(QStringLiteral(" | ")).toStdString();
}

// A PDF read back as a reader sees it: its pages' texts and images.
struct ReadPdf {
    // The document reads from buffer, and buffer from data, so data is filled before the buffer is
    // opened and the members keep this order of declaration.
    explicit ReadPdf(const QByteArray &bytes)
        : buffer(&data)
    {
        data = bytes;
        buffer.open(QIODevice::ReadOnly);
        document.load(&buffer);
        for (int i = 0; i < document.pageCount(); ++i)
            pages << document.getAllText(i).text();
    }
    int pageCount() const { return int(pages.size()); }
    QString all() const { return pages.join(QLatin1Char('\n')); }
    QImage render(int page, double scale = 1.0)
    {
        // On white paper, so every pixel is opaque and plain.
        const QSizeF pt = document.pagePointSize(page);
        // The scale is pixels per point: a page 600 points wide at 0.5 becomes 300 pixels wide.
        const QImage ink = document.render(page, (pt * scale).toSize());
        QImage paper(ink.size(), QImage::Format_RGB32);
        paper.fill(Qt::white);
        QPainter painter(&paper);
        painter.drawImage(0, 0, ink);
        return paper;
    }
    QSizeF pagePointSize(int page) const { return document.pagePointSize(page); }

    QByteArray data;
    QBuffer buffer;
    QPdfDocument document;
    QStringList pages;
};
