#pragma once

#include <QCoroTask>

#include <chrono>

// The fixed waits a user sees: the main screen's loading wait, the pauses of the start, the busy
// loader before a receipt, the time a message stays. The application keeps them exact; tests,
// which depend only on their order, shorten them all by one factor.
namespace Waits {

// 1 unless a test set another factor; never applied to a wait that is zero or negative.
void setScale(double factor);
double scale();

// `nominal` under the current factor, at least 1 ms so that a wait still follows what is queued.
std::chrono::milliseconds of(std::chrono::milliseconds nominal);
int ms(int nominal);

// Awaits `length` by a precise timer: Qt's default coarse one may end a wait up to 5 % early.
QCoro::Task<void> exactly(std::chrono::milliseconds length);

} // namespace Waits
