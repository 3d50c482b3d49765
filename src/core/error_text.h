#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

// An error with two texts: what() carries the detail for the console (a server's own words, a
// parser's message), shownText() the few words a screen shows.
class ShownError : public std::runtime_error {
public:
    ShownError(const QString &consoleText, QString shown)
        : std::runtime_error(consoleText.toStdString())
        , m_shown(std::move(shown))
    { }
    QString shownText() const { return m_shown; }

private:
    QString m_shown;
};

// The text a console line shows for a caught error.
QString errorText(const std::exception &error);
// The same for an error kept for later; "unknown error" when it is not a std::exception.
QString errorText(std::exception_ptr error);

// The text a screen shows for a caught error: a ShownError's words, a StorageError's message, and
// for anything else (a parser's or the library's own text) a plain sentence; the detail belongs
// to the console.
QString shownErrorText(const std::exception &error);
QString shownErrorText(std::exception_ptr error);

// A value from a file in a message, in double quotes, cut after `limit` characters with "…". Control
// characters are written as C escapes ("\0", "\t", "\x1b"), so a NUL byte neither ends the message
// on a terminal nor vanishes, and a backslash or a quote inside is escaped as well.
QString quotedValue(const QString &text, qsizetype limit = 40);
// The same escapes without the quotes and the cut, for a whole message line.
QString escapedControls(const QString &text);
