#include "util/process_state.h"

#include <mutex>
#include <ranges>
#include <vector>

namespace tarv {
namespace {

struct Holders {
    std::mutex lock;
    std::vector<std::function<void()>> forgets;
};

Holders& holders() {
    static Holders& instance = *new Holders;
    return instance;
}

}  // namespace

void on_forget_process_state(std::function<void()> forget) {
    const std::lock_guard held(holders().lock);
    holders().forgets.push_back(std::move(forget));
}

void forget_process_state() {
    std::vector<std::function<void()>> forgets;
    {
        const std::lock_guard held(holders().lock);
        forgets = holders().forgets;
    }
    for (const auto& forget : std::views::reverse(forgets)) forget();
}

}  // namespace tarv
