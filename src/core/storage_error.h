#pragma once

#include <QString>

#include <stdexcept>
#include <utility>

// A storage failure; its text names the record and the reason.
class StorageError : public std::runtime_error {
public:
    explicit StorageError(const QString &message, QString reason = {})
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_reason(std::move(reason))
    { }
    QString message() const { return m_message; }
    // The cause in a few words for a message bar ("the disk is full"); empty when only the whole
    // message says it.
    QString reason() const { return m_reason; }

private:
    QString m_message;
    QString m_reason;
};
