#pragma once

#include <QLibrary>
#include <QString>

// A system library opened when a job first needs it rather than by the loader at every start:
// what only backups or bank statements use stays out of the window's start. `problem()` says what
// could not be opened or found; it is empty when every symbol bound.
class LazyLibrary {
public:
    explicit LazyLibrary(const QString &soname);

    // Points `slot` at the library's `name` (a function or a variable), or leaves it null and
    // notes why.
    template<typename T>
    void bind(T *&slot, const char *name)
    {
        slot = reinterpret_cast<T *>(resolve(name));
    }
    QString problem() const { return m_problem; }

private:
    QFunctionPointer resolve(const char *name);

    QLibrary m_library;
    QString m_problem;
};
