#pragma once

#include "support/TempHome.h"

#include <QString>

namespace vessa::test {

// What may stand where one of our files should be: each must read as absent, at once, without
// filling the memory or blocking the start.
enum class Impostor { linkToDevZero, fifo, folder, oversized, linkToRealFile };

// Puts impostor at path (inside home); a failure to plant it fails the test.
void plantImpostor(Impostor impostor, const QString& path, TempHome& home);

}  // namespace vessa::test
