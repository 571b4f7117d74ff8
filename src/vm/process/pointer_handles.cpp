#include "vm/process/pointer_handles.h"

#include <algorithm>

namespace tarv {
namespace {

// A handle is a chain's index above a position in that chain, counted from 1.
constexpr int kChainShift = 24;
constexpr int32_t kPositionMask = (1 << kChainShift) - 1;

}  // namespace

int32_t PointerHandles::mir_pointer_handle(HandleKind kind, void* pointer) {
    if (!pointer) return 0;
    std::unique_ptr<Chains>& chains = tables_[static_cast<size_t>(kind)];
    if (!chains) chains = std::make_unique<Chains>();

    const auto address = reinterpret_cast<uintptr_t>(pointer);
    const size_t index = (static_cast<uint32_t>(address + (address >> 32)) >> 4) % kChainCount;
    std::vector<void*>& chain = (*chains)[index];
    auto slot = std::ranges::find(chain, pointer);
    if (slot == chain.end()) slot = std::ranges::find(chain, nullptr);
    if (slot == chain.end()) slot = chain.insert(slot, nullptr);
    *slot = pointer;
    return static_cast<int32_t>(index << kChainShift | (slot - chain.begin() + 1));
}

void** PointerHandles::slot_of(HandleKind kind, int32_t handle) const {
    const std::unique_ptr<Chains>& chains = tables_[static_cast<size_t>(kind)];
    if (!chains || handle <= 0) return nullptr;
    std::vector<void*>& chain = (*chains)[handle >> kChainShift];
    const size_t position = handle & kPositionMask;
    return position >= 1 && position <= chain.size() ? &chain[position - 1] : nullptr;
}

void* PointerHandles::find(HandleKind kind, int32_t handle) const {
    void** const slot = slot_of(kind, handle);
    return slot ? *slot : nullptr;
}

bool PointerHandles::pointer_handle_release(HandleKind kind, int32_t handle) {
    void** const slot = slot_of(kind, handle);
    if (!slot || !*slot) return handle == 0;
    *slot = nullptr;
    return true;
}

}  // namespace tarv
