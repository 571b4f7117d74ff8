#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarv {

enum DsEventKind : int32_t {
    DsNbuttonPress = 1,
    DsNbuttonRelease,
    DsNmotionNotify,
    DsNkeyPress,
    DsNmoveWindow,
    DsNresizeWindow,
    DsNmenuSelect,
    DsNfieldSelect,
    DsNscrollbarSelect,
    DsNenterNotify,
    DsNleaveNotify,
    DsNsetFocus,
    DsNoptionSelect,
    DsNbuttonDPress,
    DsNclientMessage,
    DsNtimerEvent,
    DsNbuttonSelect,
    DsNbucketMessage,
    DsNprocess,
    DsNchangeFocus,
    DsNsliderSelect,
    DsNcheckBoxSelect,
    DsNlistBoxSelect,
    DsNradioBoxSelect,
    DsNarmButton,
    DsNdisarmButton,
    DsNoleEvent,
    DsNtermination,
    DsNgridEvent,
    DsNDLLEvent,
    DsNtabSelect,
    DsNhelpEvent,
    DsNtreeSelect,
    DsNioEvent,
    DsNnavigatorEvent,
    DsNxmaRequestEvent,
    DsNchannelEvent,
};

constexpr bool is_event_kind(int32_t kind) {
    return kind >= DsNbuttonPress && kind <= DsNchannelEvent;
}

/// Whether events of this kind go to one process. All others go to a process group.
constexpr bool is_process_event(int32_t kind) {
    return kind == DsNtimerEvent || kind == DsNbucketMessage || kind == DsNprocess || kind == DsNtermination ||
           kind == DsNioEvent || kind == DsNchannelEvent;
}

/// What an event carries beyond its words: the attributes of an extended event. The machine keeps it with the event
/// and hands it on, but never looks inside.
class EventPayload {
public:
    virtual ~EventPayload() = default;
};

/// An event as it is queued.
struct DsEvent {
    int32_t kind = 0;
    int32_t receiver = 0;  // a process or a group, by the kind
    /// The first is the object that the event concerns; the meaning of the others depends on the kind.
    std::array<int32_t, 10> data{};
    std::shared_ptr<EventPayload> payload;
};

/// An event as a 4GL program sees it: the kind, and then its data.
using event_array = std::array<int32_t, 12>;

// Both write the kind and the data that it uses, and leave all else as it is. For a kind that has no array form, or
// is no kind at all, they write nothing.
void event_copy(const event_array& source, DsEvent& destination);
void event_copy_to_array(event_array& destination, const DsEvent& source);

}  // namespace tarv
