#pragma once

#include <QString>

#include <functional>

// The console is the application's log: one plain line per event on standard output, flushed.
namespace Console {
void line(const QString &text);

// Tests capture lines instead of (not in addition to) standard output.
using Sink = std::function<void(const QString &)>;
void setSink(Sink sink); // an empty sink restores standard output
} // namespace Console
