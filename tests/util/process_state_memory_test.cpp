// Memory running out while process-wide state is entered. This program's operator new refuses memory on demand.
#include <gtest/gtest.h>

#include <new>

#include "support/refusing_allocator/refusing_allocator.h"
#include "util/process_state.h"

namespace tarv::test {
namespace {

struct Counted {
    Counted() { ++alive; }
    Counted(const Counted&) { ++alive; }
    Counted& operator=(const Counted&) = default;
    ~Counted() { --alive; }
    static inline int alive = 0;
};

void put_back(Counted& made) {
    forgettable(made);
}

void forget_with_a_function(Counted& made) {
    forgettable(made, [](Counted& kept) { kept = Counted(); });
}

/// A holder whose entry finds no memory is deleted, not left behind for a next first use to make anew; in either form.
TEST(ForgettableMemory, AHolderThatCannotBeEnteredIsDeleted) {
    int entered = 0;
    for (void (*const enter)(Counted&) : {put_back, forget_with_a_function}) {
        bool refused = false;
        // The list of entries grows now and then; the first growth is refused.
        for (int tries = 0; tries < 100000 && !refused; ++tries) {
            Counted* const made = new Counted;
            refuse_allocations(0, Refusal::kOnce);
            try {
                enter(*made);
                ++entered;
            } catch (const std::bad_alloc&) {
                refused = true;
            }
            grant_allocations();
        }
        ASSERT_TRUE(refused) << "no entry needed memory";
        EXPECT_EQ(Counted::alive, entered);
    }
}

}  // namespace
}  // namespace tarv::test
