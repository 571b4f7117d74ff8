/*
 * Converts events between the flat array of a 4GL program and the queued DsEvent. Both directions
 * look up the same layout for the kind, so a copy there and back restores the elements, as far as
 * 16 bits hold those that share a word. A kind with an empty layout stops either copy before its
 * first write.
 */
#include "vm/events/event.h"

#include <span>

namespace tarv {
namespace {

/// For each element of the array after the kind, the data word that it stands for.
std::span<const uint8_t> layout_of(int32_t kind) {
    static constexpr uint8_t kInOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Element 4 goes to word 4 and element 5 to word 3; the others keep their order, element 1
    // being word 0.
    static constexpr uint8_t kButton[] = {0, 1, 2, 4, 3, 5, 6};
    // Elements 5, 6 and 7 go to words 5, 6 and 4.
    static constexpr uint8_t kKey[] = {0, 1, 2, 3, 5, 6, 4};
    const std::span<const uint8_t> in_order = kInOrder;
    switch (kind) {
        case DsNbuttonPress:
        case DsNbuttonRelease:
        case DsNbuttonDPress: return kButton;
        case DsNkeyPress: return kKey;
        case DsNfieldSelect:
        case DsNsetFocus:
        case DsNtimerEvent:
        case DsNnavigatorEvent: return in_order.first(1);
        case DsNmenuSelect:
        case DsNchangeFocus:
        case DsNtabSelect:
        case DsNioEvent: return in_order.first(2);
        case DsNscrollbarSelect:
        case DsNclientMessage:
        case DsNbucketMessage:
        case DsNprocess:
        case DsNsliderSelect:
        case DsNtermination: return in_order.first(3);
        case DsNbuttonSelect:
        case DsNarmButton:
        case DsNdisarmButton:
        case DsNchannelEvent:
        case DsNlistBoxSelect:
        case DsNtreeSelect: return in_order.first(4);
        case DsNmoveWindow:
        case DsNresizeWindow:
        case DsNenterNotify:
        case DsNleaveNotify:
        case DsNoleEvent:
        case DsNhelpEvent: return in_order.first(5);
        case DsNmotionNotify: return in_order.first(6);
        case DsNgridEvent: return in_order;
        default: return {};
    }
}

/// Whether the last word of the layout has only 16 bits for its element. A grid event has one more in the other half.
bool ends_in_half_word(int32_t kind) {
    return kind == DsNlistBoxSelect || kind == DsNtreeSelect || kind == DsNgridEvent;
}

// The low half is cut to 16 bits first, or the sign bits of a negative one would fill the high
// half: low -1 and high 2 give 0x2FFFF, not -1.
int32_t joined_halves(int32_t low, int32_t high) {
    return static_cast<int32_t>(static_cast<uint16_t>(low) | static_cast<uint32_t>(high) << 16);
}

}  // namespace

void event_copy(const event_array& source, DsEvent& destination) {
    const int32_t kind = source[0];
    const std::span<const uint8_t> layout = layout_of(kind);
    if (layout.empty()) return;
    destination.kind = kind;
    for (size_t element = 1; const uint8_t word : layout) destination.data[word] = source[element++];
    if (!ends_in_half_word(kind)) return;
    int32_t& last = destination.data[layout.back()];
    // A list box or tree event gets a high half of 0, so its element -1 is stored as 65535.
    last = joined_halves(last, kind == DsNgridEvent ? source.back() : 0);
}

void event_copy_to_array(event_array& destination, const DsEvent& source) {
    const std::span<const uint8_t> layout = layout_of(source.kind);
    if (layout.empty()) return;
    destination[0] = source.kind;
    for (size_t element = 1; const uint8_t word : layout) destination[element++] = source.data[word];
    if (!ends_in_half_word(source.kind)) return;
    const int32_t last = source.data[layout.back()];
    // Elements count from 1, so the last word's element has the number layout.size(). The cast
    // restores the sign of the low half, and the shift below that of the high half: 0x2FFFF gives
    // -1 and 2.
    destination[layout.size()] = static_cast<int16_t>(last);
    if (source.kind == DsNgridEvent) destination.back() = last >> 16;
}

}  // namespace tarv
