#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPdfDocument>
#include <QStringList>

// A PDF read back as a reader sees it: its pages' texts and images.
struct ReadPdf {
    explicit ReadPdf(const QByteArray &bytes) : buffer(&data)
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
        const QSizeF pt = document.pagePointSize(page);
        return document.render(page, (pt * scale).toSize());
    }
    QSizeF pagePointSize(int page) const { return document.pagePointSize(page); }

    QByteArray data;
    QBuffer buffer;
    QPdfDocument document;
    QStringList pages;
};
