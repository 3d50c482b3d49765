#include "core/error_text.h"

#include <utility>

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
