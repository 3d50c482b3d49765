#pragma once

#include <QString>

#include <exception>

// The text a console line or a message shows for a caught error.
QString errorText(const std::exception &error);
// The same for an error kept for later; "unknown error" when it is not a std::exception.
QString errorText(std::exception_ptr error);
