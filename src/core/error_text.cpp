/*
 * Turns a caught exception, or one held in an exception_ptr, into text for the console or for the
 * screen. The pointer overloads rethrow to recover the type, then call the reference overloads.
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
        // The pointer must not be null: rethrow_exception requires a held exception.
        std::rethrow_exception(std::move(error));
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString shownErrorText(const std::exception &error)
{
    // The casts look at the dynamic type, so classes derived from these two are recognised as
    // well.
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
        return shownErrorText(std::runtime_error("unknown error"));
    }
}
