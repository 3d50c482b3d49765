#pragma once

#include <QString>

#include <stdexcept>

// A storage failure; its text names the record and the reason.
class StorageError : public std::runtime_error {
public:
    explicit StorageError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    { }
    QString message() const { return m_message; }

private:
    QString m_message;
};
