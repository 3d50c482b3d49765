/*
 * Limits and trims glibc's malloc arenas through mallopt and malloc_trim; with any other C library
 * both functions are empty.
 */
#include "core/heap.h"

#include <QThreadPool>
#include <QtGlobal>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Heap {

void confineArenas()
{
#if defined(__GLIBC__)
    if (qEnvironmentVariableIsEmpty("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 2);
#endif
}

void releaseFreedSoon()
{
#if defined(__GLIBC__)
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
}

} // namespace Heap
