/*
 * Hands free heap memory back and narrows the calling thread's processor mask, through calls of
 * glibc and Linux.
 */
#include "gui/process_tuning.h"

#include <malloc.h>
#include <sched.h>

namespace quillet::gui {

void trimMemory() { ::malloc_trim(0); }

bool pinToFirstProcessor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // The present mask is read first because processor 0 may not be in it: with 2 and 3 allowed,
    // the thread is pinned to 2.
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return false;
    }
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            cpu_set_t first;
            CPU_ZERO(&first);
            CPU_SET(cpu, &first);
            return ::sched_setaffinity(0, sizeof first, &first) == 0;
        }
    }
    return false;
}

}  // namespace quillet::gui
