#pragma once
// How the server's process holds on to memory. glibc gives every thread that allocates while
// another holds an arena a new arena of its own, up to eight per core; each keeps the pages its
// peak needed, so a hundred pool threads under load leave the process tens of megabytes above
// what it uses. The number of arenas is bounded here (each thread's own cache of small blocks
// keeps most allocations off their locks), before the pools start.
namespace orvalis {

// At most `arenas` malloc arenas (0: the allocator's own default). An arena count the
// environment already sets (MALLOC_ARENA_MAX, GLIBC_TUNABLES) is left as it is.
void LimitarArenas(long long arenas);

}  // namespace orvalis
