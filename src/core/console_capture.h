#pragma once

#include <QStringList>

namespace Console {

// While one lives, the lines written on its thread are kept in `into` instead of written: work run
// beside the window keeps its lines until they are told at the moment the work is taken up.
class ThreadCapture {
public:
    explicit ThreadCapture(QStringList *into);
    ~ThreadCapture();
    ThreadCapture(const ThreadCapture &) = delete;
    ThreadCapture &operator=(const ThreadCapture &) = delete;

private:
    QStringList *m_previous;
};

} // namespace Console
