/*
 * Turns caught errors and raw text into message text, with separate wording for the console and
 * the screen. The exception_ptr overloads rethrow the stored error to recover its type, then pass
 * it to the overload taking a reference. Both escaping functions share appendEscaped, which
 * handles one UTF-16 unit at a time.
 */
#include "core/error_text.h"

#include "core/storage_error.h"

#include <utility>

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

QString errorText(std::exception_ptr error)
{
    try {
        // The pointer must hold an exception: std::rethrow_exception requires a non-null one.
        std::rethrow_exception(std::move(error));
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString shownErrorText(const std::exception &error)
{
    if (const auto *shown = dynamic_cast<const ShownError *>(&error))
        return shown->shownText();
    if (const auto *storage = dynamic_cast<const StorageError *>(&error))
        return storage->message();
    return QStringLiteral("an unexpected error (the details are in the console)");
}

QString shownErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception &e) {
        return shownErrorText(e);
    } catch (...) {
        // A plain runtime_error matches neither cast in the other overload, so the screen gets the
        // general sentence, not "unknown error".
        return shownErrorText(std::runtime_error("unknown error"));
    }
}

namespace {

void appendEscaped(QString &out, QChar c, bool quotes)
{
    const char16_t u = c.unicode();
    switch (u) {
    case 0:
        out += QStringLiteral("\\0");
        return;
    case u'\t':
        out += QStringLiteral("\\t");
        return;
    case u'\n':
        out += QStringLiteral("\\n");
        return;
    case u'\r':
        out += QStringLiteral("\\r");
        return;
    case u'\\':
        out += quotes ? QStringLiteral("\\\\") : QStringLiteral("\\");
        return;
    case u'"':
        out += quotes ? QStringLiteral("\\\"") : QStringLiteral("\"");
        return;
    default:
        break;
    }
    // Two digits, zero-padded: 0x01 becomes "\x01".
    if (u < 0x20 || u == 0x7F)
        out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
    else
        out += c;
}

} // namespace

QString quotedValue(const QString &text, qsizetype limit)
{
    QString out(QLatin1Char('"'));
    // The limit counts units before escaping, so 40 newlines at limit 40 give 80 characters
    // between the quotes, without an ellipsis.
    const qsizetype shown = text.size() > limit ? limit : text.size();
    for (qsizetype i = 0; i < shown; ++i)
        appendEscaped(out, text[i], true);
    if (shown < text.size())
        out += QChar(0x2026);
    out += QLatin1Char('"');
    return out;
}

QString escapedControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        appendEscaped(out, c, false);
    return out;
}
