#include "directory/state.h"

namespace tarv::directory {
namespace {

// Mixed into every handle; it keeps each of them positive and never 0, which is the handle of a failure.
constexpr uint32_t kScramble = 0x3C5A1D00;
constexpr uint32_t kSlotMask = 0xFFFF;
constexpr int kKindShift = 16;

}  // namespace

State& state() {
    static State the_state;
    return the_state;
}

int32_t make_handle(int slot, Kind kind) {
    return static_cast<int32_t>((static_cast<uint32_t>(slot) | static_cast<uint32_t>(kind) << kKindShift) ^ kScramble);
}

int find_slot(int32_t handle, Kind kind) {
    if (handle <= 0) return -1;
    uint32_t plain = static_cast<uint32_t>(handle) ^ kScramble;
    if (plain >> kKindShift != static_cast<uint32_t>(kind)) return -1;
    uint32_t slot = plain & kSlotMask;
    if (slot >= kDirMaxSlots || state().slots[slot].kind != kind) return -1;
    return static_cast<int>(slot);
}

int take_slot(Kind kind) {
    State& s = state();
    for (int slot = 0; slot < kDirMaxSlots; ++slot) {
        Slot& taken = s.slots[slot];
        if (taken.kind != Kind::kFree) continue;
        taken.kind = kind;
        taken.owned = static_cast<bool>(s.callbacks.owner);
        taken.owner = taken.owned ? s.callbacks.owner() : 0;
        switch (kind) {
            case Kind::kObject: taken.record.emplace<Object>(); break;
            case Kind::kSearch: taken.record.emplace<Search>(); break;
            default: taken.record.emplace<ElementList>(); break;
        }
        return slot;
    }
    return -1;
}

void free_slot(int slot) {
    if (slot < 0 || slot >= kDirMaxSlots) return;
    state().slots[slot] = Slot{};
}

int32_t take_with_elements(Kind kind, int32_t& handle, int32_t& elements) {
    handle = elements = 0;
    if (!dir_loaded()) return kDirNotLoaded;
    int own_slot = take_slot(kind);
    if (own_slot < 0) return kDirNoSlot;
    int list_slot = take_slot(Kind::kElementList);
    if (list_slot < 0) {
        free_slot(own_slot);
        return kDirNoSlot;
    }
    elements = make_handle(list_slot, Kind::kElementList);
    auto& record = state().slots[own_slot].record;
    if (kind == Kind::kObject)
        std::get<Object>(record).elements = elements;
    else
        std::get<Search>(record).elements = elements;
    handle = make_handle(own_slot, kind);
    return 0;
}

ElementList* element_list(int32_t handle) {
    int slot = find_slot(handle, Kind::kElementList);
    return slot < 0 ? nullptr : &std::get<ElementList>(state().slots[slot].record);
}

Object* object(int32_t handle) {
    int slot = find_slot(handle, Kind::kObject);
    return slot < 0 ? nullptr : &std::get<Object>(state().slots[slot].record);
}

Search* search(int32_t handle) {
    int slot = find_slot(handle, Kind::kSearch);
    return slot < 0 ? nullptr : &std::get<Search>(state().slots[slot].record);
}

}  // namespace tarv::directory

namespace tarv {

using namespace directory;

void dir_release_owned(int32_t process) {
    for (int slot = 0; slot < kDirMaxSlots; ++slot) {
        Slot& held = state().slots[slot];
        if (!held.owned || held.owner != process) continue;
        if (held.kind == Kind::kObject) dir_free_object(make_handle(slot, Kind::kObject));
        if (held.kind == Kind::kSearch) dir_free_search(make_handle(slot, Kind::kSearch));
    }
}

}  // namespace tarv
