#pragma once

// How the process asks the C library for memory. Set once, first thing in main.
namespace vessa::MemoryPolicy {

// Blocks of four megabytes and more come from the system and go back to it when freed, and the
// heap's free top is given back past that size. Left to itself, glibc raises both thresholds to
// the largest block freed so far (the scan cache's bytes, tens of megabytes, on every restore);
// the short-lived blocks of megabytes a restore or a rescan makes after that would stay
// resident, unused, for the life of the process. Smaller thresholds cost the first frame of a
// large list more in fresh pages than they save.
void returnLargeBlocksToTheSystem();

// Gives the pages of freed memory back to the system: after a one-off build of many blocks (a
// restore) whose scaffolding is gone.
void returnFreedMemory();

}  // namespace vessa::MemoryPolicy
