/*
 * Opens a library at construction and looks up symbols in it, keeping the first failure, of
 * opening or of a symbol, as the problem to report.
 */
#include "core/lazy_library.h"

LazyLibrary::LazyLibrary(const QString &soname)
    : m_library(soname)
{
    if (!m_library.load())
        m_problem = m_library.errorString();
}

QFunctionPointer LazyLibrary::resolve(const char *name)
{
    if (!m_library.isLoaded())
        return nullptr;
    const QFunctionPointer found = m_library.resolve(name);
    if (!found && m_problem.isEmpty())
        m_problem = QStringLiteral("%1 has no %2").arg(m_library.fileName(), QString::fromLatin1(name));
    return found;
}
