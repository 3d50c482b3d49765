#pragma once

// The C library's heap, on the platforms where it can be steered (glibc); nothing elsewhere.
namespace Heap {

// Before any thread starts: at most two malloc arenas (the main one and one for every worker)
// instead of one per thread. The reading threads of a load each left an arena of several
// megabytes behind, mostly free; a worker allocates little, so sharing one costs nothing that
// shows. A MALLOC_ARENA_MAX in the environment wins.
void confineArenas();

// Gives the free pages of every arena back to the system, on a pool thread: after the start's
// load and after a backup, which free far more than they keep.
void releaseFreedSoon();

} // namespace Heap
