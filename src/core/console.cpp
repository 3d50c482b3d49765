/*
 * Sends a log line to one place: the list the current thread is capturing into, else the sink
 * shared by all threads, else standard output, flushed at once.
 */
#include "core/console.h"
#include "core/console_capture.h"

#include <cstdio>
#include <utility>

namespace {
Console::Sink &sink()
{
    static Console::Sink s;
    return s;
}
thread_local QStringList *captured = nullptr;
} // namespace

Console::ThreadCapture::ThreadCapture(QStringList *into)
    : m_previous(std::exchange(captured, into))
{ }

Console::ThreadCapture::~ThreadCapture()
{
    // Brings back the outer capture, so nested captures must end in reverse order, on the thread
    // that began them.
    captured = m_previous;
}

void Console::line(const QString &text)
{
    if (captured) {
        captured->append(text);
        return;
    }
    if (sink()) {
        sink()(text);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Console::setSink(Sink s)
{
    sink() = std::move(s);
}
