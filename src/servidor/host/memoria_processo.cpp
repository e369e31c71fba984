#include "servidor/host/memoria_processo.hpp"

#include <cstdlib>
#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace orvalis {

void LimitarArenas(long long arenas) {
#ifdef __GLIBC__
    if (arenas <= 0 || std::getenv("MALLOC_ARENA_MAX")) return;
    if (const char* t = std::getenv("GLIBC_TUNABLES"); t && std::strstr(t, "arena_max")) return;
    ::mallopt(M_ARENA_MAX, int(arenas > 1024 ? 1024 : arenas));
#else
    (void)arenas;
#endif
}

}  // namespace orvalis
