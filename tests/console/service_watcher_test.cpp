#include <gmock/gmock.h>

#include "console/service_library.h"
#include "console/service_node.h"
#include "console/snap_in.h"
#include "support/environment.h"

namespace tarv::console {
namespace {

/// The service library's state query, answering what the case sets and counting the questions.
struct FakeStates {
    static inline int state = 0;
    static inline int queries = 0;
    static int query(const char*, int* answer) {
        ++queries;
        *answer = state;
        return 0;
    }
};

class Watcher : public testing::Test {
protected:
    Watcher() {
        FakeStates::state = FakeStates::queries = 0;
        service_library().state = FakeStates::query;
    }

    /// A failed installation of the node, which leaves it aiming at the stopped state.
    void aim_at_stopped() {
        (void)node_.install(snap_in_);
        ASSERT_EQ(node_.target_state(), service_state::kStopped);
        FakeStates::queries = 0;
    }
    ~Watcher() override { service_library() = saved_; }

    /// One tick as the main thread handles it; the image that the node shows afterwards.
    int32_t tick() {
        watcher_->apply(snap_in_);
        return node_.scope_item().image;
    }

    const tarv::test::Environment environment_;
    const ServiceLibrary saved_ = service_library();
    TarvManSnapIn snap_in_;
    SharedMemoryNode node_{nullptr, "shop"};
    PostOffice office_;
    std::shared_ptr<ServiceWatcher> watcher_ = std::make_shared<ServiceWatcher>(node_, nullptr, office_);
};

TEST_F(Watcher, ShowsTheFourFramesWhilePendingAndAsksAtTheLastOfThem) {
    aim_at_stopped();
    FakeStates::state = service_state::kStartPending;
    EXPECT_EQ(tick(), 19) << "the new state shows the first frame, and the tick the next";
    EXPECT_EQ(FakeStates::queries, 1);
    EXPECT_EQ(tick(), 20);
    EXPECT_EQ(tick(), 21);
    EXPECT_EQ(FakeStates::queries, 1) << "not asked while a frame before the last is shown";
    EXPECT_EQ(tick(), 18);
    EXPECT_EQ(FakeStates::queries, 2);
    EXPECT_FALSE(watcher_->finished());

    for (int frame = 19; frame <= 21; ++frame) EXPECT_EQ(tick(), frame);
    FakeStates::state = service_state::kStopped;
    EXPECT_EQ(tick(), 12) << "the target is reached: the image of the state, not another frame";
    EXPECT_EQ(FakeStates::queries, 3);
    EXPECT_TRUE(watcher_->finished());
}

TEST_F(Watcher, AsksAtEveryTickWhileTheServiceSitsInAnotherStableState) {
    aim_at_stopped();
    FakeStates::state = service_state::kRunning;
    for (int ticks = 1; ticks <= 3; ++ticks) {
        EXPECT_EQ(tick(), 11);
        EXPECT_EQ(FakeStates::queries, ticks);
    }
    EXPECT_FALSE(watcher_->finished());
}

}  // namespace
}  // namespace tarv::console
