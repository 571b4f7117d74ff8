#include "env/trace/trace_position.h"

#include <utility>

namespace tarv {
namespace {

std::function<std::string()>& blat_position_hook() {
    static std::function<std::string()> hook;
    return hook;
}

}  // namespace

std::string blat_position_text() {
    return blat_position_hook() ? blat_position_hook()() : "-+-+-";
}

void blat_set_position_hook(std::function<std::string()> hook) {
    blat_position_hook() = std::move(hook);
}

}  // namespace tarv
