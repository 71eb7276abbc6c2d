#pragma once

#include <sys/types.h>

namespace vessa::test {

// fork() once the shared work pool's threads all wait for work. A pool thread still freeing its
// last piece holds the allocator's lock, which the sanitizers' allocator does not release in the
// child: the child's first allocation then waits for good.
pid_t forkWhenPoolIsQuiet();

}  // namespace vessa::test
