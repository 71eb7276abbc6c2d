#pragma once

#include <QString>

#include <functional>

#include <sys/types.h>

// What the running instance's locks mean for the saves of this process. The instance lock is
// taken once at the start (SingleInstance); the saves happen everywhere below it, on any
// thread, so the two meet here rather than through every store's constructor.
namespace vessa::RunGuard {

// Whether this process may write the store file at filePath now: asked before every save. A
// start that could not lock a store folder (its disk was full or read-only, its parent could
// not be written, its file system refuses locks) takes that lock first; while it cannot, or
// when another Vessa holds it, nothing is written there. Every path may be written until the
// application sets a gate (tests, tools, a demonstration).
bool mayWrite(const QString& filePath);

// The gate the application's start sets once it holds its locks; cleared with an empty one
// before the lock holder goes.
void setGate(std::function<bool(const QString& filePath)> gate);

// Folders this process holds a lock on for its whole run, by identity. A save lock on one of
// them would wait on this process's own lock: no other process holds it exclusively, so the
// save goes ahead.
void holdForTheRun(dev_t device, ino_t inode);
void releaseForTheRun(dev_t device, ino_t inode);
bool heldForTheRun(dev_t device, ino_t inode);

}  // namespace vessa::RunGuard
