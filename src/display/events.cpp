/*
 * Decodes event messages of the display server into DsEvent records and looks up the attributes of
 * a process's last event. The readers take fields in wire order, each read moving on to the next,
 * so no read may be left out or swapped. A message that ends early shows up afterwards through
 * ds_short_read, not at the single field. In the fixed form the kind selects the field list; the
 * extended form brings typed attributes instead, and for a grid event these are copied into the
 * words that the fixed form fills, so a consumer finds them in the same place.
 */
#include "display/events.h"

#include <initializer_list>
#include <memory>

#include "display/diagnostics.h"
#include "display/dispatch.h"
#include "display/link.h"
#include "display/wire.h"
#include "text/cirvant.h"

namespace tarv {
namespace {

enum class Field { i16, u16, u32 };

int32_t read_field(Field field) {
    switch (field) {
        // The cast makes the top bit the sign: 0xFFFF becomes -1 here and 65535 as a u16.
        case Field::i16: return static_cast<int16_t>(DsReadShort());
        case Field::u16: return DsReadShort();
        // The bits are kept as they are, so a value above 0x7FFFFFFF shows as a negative word.
        case Field::u32: return static_cast<int32_t>(DsReadLong());
    }
    return 0;
}

/// Reads the fields after the object into w1, w2, ... in order.
void read_words(DsEvent& event, std::initializer_list<Field> fields) {
    // Word 0 is the object, which read_body has already stored. Each call starts at w1 again,
    // whatever an earlier call filled.
    int word = 1;
    for (const Field field : fields) event.data[static_cast<size_t>(word++)] = read_field(field);
}

// A key press with none of these bits set, such as 0x00000041, is stored as it came even on a
// Unicode link.
constexpr uint32_t kUnicodeKeyBits = 0x9A000000;

// The object leads every body, so it is read before the kind is looked at. A kind that has_body
// lets through needs a case here, with its fields in wire order.
bool read_body(DsEvent& event) {
    using enum Field;
    const int32_t kind = event.kind;
    event.data[0] = static_cast<int32_t>(DsReadLong());
    switch (kind) {
        case DsNbuttonPress:
        case DsNbuttonRelease:
        case DsNbuttonDPress: read_words(event, {i16, i16, u32, u32, i16, i16}); break;
        case DsNmotionNotify: read_words(event, {i16, i16, u32, i16, i16}); break;
        case DsNkeyPress:
            event.data[1] = static_cast<int32_t>(DsReadLong());
            // The state goes to w4, which is where ds_input_wait_event takes it from when it
            // translates the key.
            event.data[4] = read_field(i16);
            // These words are not on the wire. Clearing them keeps values that the record held
            // before from passing as part of the key press.
            event.data[2] = event.data[3] = event.data[5] = event.data[6] = 0;
            if (ds_link().unicode && (static_cast<uint32_t>(event.data[1]) & kUnicodeKeyBits))
                DsConvertUnicodeKey(event);
            break;
        case DsNmoveWindow:
        case DsNresizeWindow: read_words(event, {i16, i16, i16, i16}); break;
        case DsNmenuSelect:
        case DsNtabSelect: read_words(event, {u16}); break;
        case DsNfieldSelect:
        case DsNsetFocus:
        case DsNtimerEvent:
        case DsNDLLEvent: break;
        case DsNscrollbarSelect:
        case DsNsliderSelect: read_words(event, {u16, u32}); break;
        case DsNenterNotify:
        case DsNleaveNotify:
            // Two pairs arrive, and the second call overwrites the first. The first must still be
            // read, or the second would be taken from the wrong place.
            read_words(event, {i16, i16});
            read_words(event, {i16, i16});
            break;
        case DsNbuttonSelect:
        case DsNarmButton:
        case DsNdisarmButton: read_words(event, {u16, u16, u16}); break;
        case DsNchangeFocus: read_words(event, {u32}); break;
        case DsNlistBoxSelect:
        case DsNtreeSelect:
            read_words(event, {u32, u32});
            // Widened with zeros, unlike an i16 field.
            event.data[3] = static_cast<int32_t>(static_cast<uint32_t>(DsReadShort()));
            break;
        case DsNoleEvent:
        case DsNhelpEvent: read_words(event, {u32, u32, u32, u32}); break;
        case DsNtermination: read_words(event, {u32, u32}); break;
        case DsNgridEvent: {
            read_words(event, {u32, u32, u32, u32, u32, u32, u32, u32});
            const uint16_t selected = DsReadShort();
            const uint16_t reason = DsReadShort();
            // The first value becomes the low half: selected 3 and reason 2 give 0x00020003.
            // set_half keeps the same layout for the extended form.
            event.data[9] = static_cast<int32_t>(uint32_t{reason} << 16 | selected);
            break;
        }
        default: return false;
    }
    return true;
}

/// Sets one 16-bit half of a word: the first half is the low one, as the machine reads it.
void set_half(int32_t& word, bool first, int32_t value) {
    const auto bits = static_cast<uint32_t>(word);
    // The mask drops the sign bits of a negative value, which would otherwise spill into the other
    // half. Setting the first half of 0x00020003 to -1 gives 0x0002FFFF.
    const auto half = static_cast<uint32_t>(value) & 0xFFFF;
    word = static_cast<int32_t>(first ? (bits & 0xFFFF0000) | half : (bits & 0xFFFF) | half << 16);
}

// The listed kinds lie within the numeric range but have no layout, so they are taken out before
// the range test.
bool has_body(int32_t kind) {
    switch (kind) {
        case DsNoptionSelect:
        case DsNclientMessage:
        case DsNbucketMessage:
        case DsNprocess:
        case DsNcheckBoxSelect:
        case DsNradioBoxSelect: return false;
        default: return kind >= DsNbuttonPress && kind <= DsNtreeSelect;
    }
}

}  // namespace

bool DsReadEvent(DsEvent& event) {
    event.kind = DsReadShort();
    event.receiver = static_cast<int32_t>(DsReadLong());
    if (!has_body(event.kind)) {
        DS_REPORT("DsReadEvent", kDsLevelError, ds_text(DS_UNKNOWNEVENT), event.kind);
        return false;
    }
    // The result is not needed, because has_body has already settled whether the kind has a
    // layout. What can still go wrong is a message that ends early.
    read_body(event);
    return !ds_short_read();
}

bool DsReadExtEvent(DsEvent& event, DsAttributeList& list) {
    event.kind = DsReadShort();
    event.receiver = static_cast<int32_t>(DsReadLong());
    event.data[0] = static_cast<int32_t>(DsReadLong());
    const auto count = static_cast<int32_t>(DsReadLong());
    // The count means something only once the whole head has arrived, so this test comes before
    // its first use.
    if (ds_short_read()) return false;
    if (count > kDsMaxAttributes) {
        ds_keyword_message(__FILE__, __LINE__, "DsReadExtEvent", kDsLevelWarning, "DsReadExtEvent",
                           "Too many attributes received ");
    }
    const bool read = ds_read_attributes(list, count);
    // An overlong list is read with its full count and then emptied, so the event keeps its head
    // but no part of the list. This has to precede the grid update, which then finds nothing to
    // copy.
    if (count > kDsMaxAttributes) list.count = 0;
    if (event.kind == DsNgridEvent) ds_grid_event_update(event, list);
    return read;
}

void DsConvertUnicodeKey(DsEvent& event) {
    const char16_t unit = static_cast<char16_t>(static_cast<uint32_t>(event.data[1]) & 0xFFFF);
    char bytes[5] = {};
    ConversionControl control{.source_length = 1, .capacity = 4, .options = 0};
    int32_t written = CirvantUtf16ToTss(&unit, bytes, &control);
    // This result is a status and not a length. The length is in the control block, and it goes
    // through the same tests below as a plain result.
    if (written == kReplacementUsed) written = control.written;
    if (written == 1) {
        event.data[1] = static_cast<uint8_t>(bytes[0]);
    } else if (written == 4) {
        // The first byte goes to the top, where the field editing looks for the lead byte: bytes
        // 01 02 03 04 give 0x01020304.
        event.data[1] = static_cast<int32_t>(
            uint32_t{static_cast<uint8_t>(bytes[0])} << 24 | uint32_t{static_cast<uint8_t>(bytes[1])} << 16 |
            uint32_t{static_cast<uint8_t>(bytes[2])} << 8 | static_cast<uint8_t>(bytes[3]));
    } else {
        event.data[1] = 0;
        ds_keyword_message(__FILE__, __LINE__, "DsConvertUnicodeKey", kDsLevelError, nullptr,
                           "CirvantUtf16ToTss failed");
    }
}

// Words whose attribute is absent keep their value, so a partial list changes just what it names.
void ds_grid_event_update(DsEvent& event, const DsAttributeList& list) {
    const int32_t count = std::min(list.count, kDsMaxAttributes);
    for (int32_t i = 0; i < count; ++i) {
        const DsAttribute& entry = list.entries[static_cast<size_t>(i)];
        // The length of an entry and the values it really holds are checked apart; a value beyond
        // the held ones reads as 0.
        const auto element = [&entry](size_t n) {
            const std::span<const int32_t> values = entry.longs();
            return n < values.size() ? values[n] : 0;
        };
        switch (entry.id) {
            case ds_attr::DsNrow: event.data[1] = entry.number; break;
            case ds_attr::DsNcolumn: event.data[2] = entry.number; break;
            case ds_attr::DsNselected: set_half(event.data[9], true, entry.number); break;
            case ds_attr::DsNreason: set_half(event.data[9], false, entry.number); break;
            // The values of each pair are stored crosswise: a range of 1, 2, 3, 4 gives w5 = 2, w6
            // = 1, w7 = 4 and w8 = 3. A shorter range leaves the remaining words alone.
            case ds_attr::DsNrange:
                if (entry.length >= 1) event.data[6] = element(0);
                if (entry.length >= 2) event.data[5] = element(1);
                if (entry.length >= 3) event.data[8] = element(2);
                if (entry.length >= 4) event.data[7] = element(3);
                break;
            case ds_attr::DsNcolWidth:
                if (entry.length >= 1) event.data[3] = element(0);
                break;
            case ds_attr::DsNrowHeight:
                if (entry.length >= 1) event.data[4] = element(0);
                break;
            default: break;
        }
    }
}

int ds_event_attr_value(int32_t pid, int32_t id, DsAttributeValue& out) {
    const DsAttributeList* const list = DsGetProcEventAttributes(pid);
    if (!list) return 0;
    return ds_list_attr_value(list, id, out);
}

int32_t ds_event_attr_size(int32_t pid, int32_t id) {
    return ds_list_attr_size(DsGetProcEventAttributes(pid), id);
}

}  // namespace tarv
