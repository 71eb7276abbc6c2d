#pragma once

#include "platform/WorkPool.h"

#include <latch>
#include <memory>

namespace vessa::test {

// A work pool of one thread, held busy until release(): pieces started meanwhile stay queued,
// so a test decides which of them a pool thread runs, and when.
class HeldWorkPool {
public:
    HeldWorkPool()
    {
        holder_ = WorkPiece::start(pool, [this] {
            held_.count_down();
            release_.wait();
        });
        held_.wait();
    }
    ~HeldWorkPool()
    {
        release();
        holder_->join();
    }
    HeldWorkPool(const HeldWorkPool&) = delete;
    HeldWorkPool& operator=(const HeldWorkPool&) = delete;

    void release()
    {
        if (released_) return;
        released_ = true;
        release_.count_down();
    }
    // The piece that holds the pool thread.
    WorkPiece& holder() { return *holder_; }

    WorkPool pool{1};

private:
    std::latch held_{1};
    std::latch release_{1};
    bool released_ = false;
    std::shared_ptr<WorkPiece> holder_;
};

}  // namespace vessa::test
