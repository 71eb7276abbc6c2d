#pragma once

#include <functional>
#include <optional>

namespace vessa::test {

// Runs body in a child process whose renames behave as on NFS and other file systems that cannot
// trade places: renameat2 with any flag (trading places, not replacing) fails with EINVAL, and a
// plain rename works. The child answers through body's return value (0 to 99). Nothing when the
// filter cannot be set here.
std::optional<int> whereRenamesTakeNoFlags(const std::function<int()>& body);

}  // namespace vessa::test
