/*
 * Builds the client requests for the parts drawn in a window (text, images, shapes and composites)
 * and for graphic contexts and fonts, and unpacks the replies. DsBeginRequest opens a request,
 * DsSetAttribute adds to the open one and DsSendMessage sends it, so the order of these calls
 * matters throughout. Functions that create, change or destroy return without awaiting a reply.
 * Those that read go through answered() and return 0 until it has a reply, leaving their results
 * unset in that case except where noted. Geometry that is read back lies in one buffer shared by
 * all callers.
 */
#include "display/graphics.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "display/codec.h"
#include "display/diagnostics.h"
#include "display/dispatch.h"
#include "display/drawing_requests.h"
#include "display/main_windows.h"
#include "display/waits.h"
#include "vm/process/process.h"

namespace tarv {
namespace {

using namespace ds_attr;

constexpr const char* kUnknownKind = "unknown subobject type\n";
constexpr const char* kUnknownSwitch = "unknown switch\n";

/// Sent on the first run only, then awaited: 1 for a reply.
bool answered(int32_t pid, const std::function<void()>& build) {
    // The builder only fills in its last request; sending it is done here. A builder that sent it
    // as well would send twice. Needs a current process, as the pointer is dereferenced.
    return ds_await_reply(pid, *current_process(), [&] {
               build();
               DsSendMessage();
           }) == 1;
}

// Drops the answer of ds_reply_attr_value on whether the attribute was there. Where that matters,
// read_slots is the one that keeps it.
int32_t reply_number(int32_t pid, int32_t id) {
    DsAttributeValue value;
    ds_reply_attr_value(pid, id, value);
    return value.number;
}

// Keeps the low 16 bits only: 70000 would come out as 4464.
int16_t reply_short(int32_t pid, int32_t id) {
    return static_cast<int16_t>(reply_number(pid, id));
}

/// The reply's array, none when it lacks it.
std::span<const int32_t> reply_longs(int32_t pid, int32_t id) {
    const ds_reply_slot* const slot = ds_find_reply_slot(pid);
    if (!slot) return {};
    const std::span<const DsAttribute> entries(slot->attributes.entries);
    // The result is a view into the reply's entries, not a copy. Callers that hand it on, such as
    // ds_get_composite, hand on that limited lifetime too.
    const int index = ds_attr_index(entries, id, slot->count);
    return index < 0 ? std::span<const int32_t>() : entries[static_cast<size_t>(index)].longs();
}

// Places a new part in the window's order. -1 and 0 are special values, and anything else is the
// id of the part it is placed by; ds_shift_gpart splits its reference the same way.
void set_position(int32_t reference) {
    if (reference == -1) {
        DsSetAttribute(DsNsequence, 1);
    } else if (reference == 0) {
        DsSetAttribute(DsNsequence, 0);
    } else {
        DsSetAttribute(DsNsequence, 2);
        DsSetAttribute(DsNrefSubObject, reference);
    }
}

// Relies on the kinds being numbered without gaps from DsCgpText to DsCgpComposite.
bool valid_kind(int32_t kind) {
    return kind >= DsCgpText && kind <= DsCgpComposite;
}

/// The attributes of each kind's geometry, in order.
std::span<const int32_t> geometry_attributes(int32_t kind) {
    static constexpr std::array<int32_t, 2> kPoint{DsNx, DsNy};
    static constexpr std::array<int32_t, 4> kLine{DsNxo, DsNyo, DsNxn, DsNyn};
    static constexpr std::array<int32_t, 6> kBox{DsNx, DsNy, DsNwidth, DsNheight, DsNangle, DsNrotation};
    // The order here is the order of the `values` arrays that callers pass and get. A rectangle
    // takes the first four of the arc's six. Point lists and composites have no fixed attributes
    // and give an empty span.
    switch (kind) {
        case DsCgpText:
        case DsCgpImage: return kPoint;
        case DsCgpLine: return kLine;
        case DsCgpRectangle: return std::span(kBox).first(4);
        case DsCgpArc:
        case DsCgpPie: return kBox;
        default: return {};
    }
}

/// The values read back; valid until the next read.
std::vector<int16_t>& read_values() {
    // One vector for the whole program, so a read for another process replaces the values as well.
    static std::vector<int16_t> values;
    return values;
}

}  // namespace

// Adds a part's geometry to the request that is already open. An unknown kind is reported and adds
// nothing, but the caller's request still goes out without geometry.
void ds_set_geometry(int32_t kind, std::span<const int16_t> values, std::vector<int32_t>& block) {
    if (!valid_kind(kind)) {
        DS_REPORT("ds_set_geometry", kDsLevelError, "%s", kUnknownKind);
        return;
    }
    if (kind == DsCgpPolyline || kind == DsCgpPolygon) {
        // Widens the 16-bit points to the 32-bit form of the request. The array is passed by
        // pointer, so it sits in the caller's `block`, which both callers here keep alive until
        // after DsSendMessage.
        block.assign(values.begin(), values.end());
        DsSetAttribute(DsNpointArray, block.data(), static_cast<int32_t>(block.size()));
        return;
    }
    const std::span<const int32_t> ids = geometry_attributes(kind);
    // Missing values are sent as 0 and surplus ones ignored: a rectangle given {10, 20, 30} gets x
    // 10, y 20, width 30 and height 0. A composite has no ids here and adds nothing.
    for (size_t i = 0; i < ids.size(); ++i) DsSetAttribute(ids[i], i < values.size() ? values[i] : 0);
}

// Names in the open request the attributes that the reply is to bring; the zeros are placeholders.
// It must ask for the same ones that ds_get_geometry reads for that kind.
void ds_query_geometry(int32_t kind) {
    static constexpr int32_t kOnePoint[] = {0};
    if (!valid_kind(kind)) {
        DS_REPORT("ds_query_geometry", kDsLevelError, "%s", kUnknownKind);
        return;
    }
    if (kind == DsCgpText || kind == DsCgpImage) {
        // Text and images are placed by x and y alone, but reading them also brings their width
        // and height, so geometry_attributes cannot be used for them.
        for (const int32_t id : {DsNx, DsNy, DsNwidth, DsNheight}) DsSetAttribute(id, 0);
    } else if (kind == DsCgpPolyline || kind == DsCgpPolygon) {
        DsSetAttribute(DsNpointArray, kOnePoint, 1);
    } else {
        for (const int32_t id : geometry_attributes(kind)) DsSetAttribute(id, 0);
    }
}

// Unpacks a reply's geometry in the order in which ds_query_geometry asked for it. The vector is
// emptied first, so a composite or an unknown kind leaves it empty.
void ds_get_geometry(int32_t pid, int32_t kind, std::vector<int16_t>& values) {
    values.clear();
    switch (kind) {
        case DsCgpText:
        case DsCgpImage:
            for (const int32_t id : {DsNx, DsNy, DsNwidth, DsNheight}) values.push_back(reply_short(pid, id));
            return;
        case DsCgpPolyline:
        case DsCgpPolygon:
            // As many values as the reply's array holds, each cut to 16 bits; a reply without the
            // array gives none.
            for (const int32_t value : reply_longs(pid, DsNpointArray)) values.push_back(static_cast<int16_t>(value));
            return;
        case DsCgpComposite: return;
        default:
            if (!valid_kind(kind)) {
                DS_REPORT("ds_get_geometry", kDsLevelError, "%s", kUnknownKind);
                return;
            }
            for (const int32_t id : geometry_attributes(kind)) values.push_back(reply_short(pid, id));
            return;
    }
}

// The id is allocated on this side, so the caller can use the part at once without a round trip to
// the client.
int32_t ds_create_gtext(int32_t pid, int32_t window, int32_t gc, int32_t reference, DsPoint point,
                        std::string_view text) {
    const int32_t part = DsAllocPID(pid);
    // A string_view need not end in a zero byte, but the attribute is passed as a C string. The
    // copy supplies that end and lives until the message has been sent. Text after an embedded
    // zero byte is not carried.
    const std::string copy(text);
    DsBeginRequest(DsMessageType::CreateSubObject, pid, part);
    DsSetAttribute(DsNparent, window);
    DsSetAttribute(DsNobjectType, DsCgpText);
    DsSetAttribute(DsNgc, gc);
    set_position(reference);
    DsSetAttribute(DsNx, point.x);
    DsSetAttribute(DsNy, point.y);
    DsSetAttribute(DsNstring, copy.c_str());
    DsSendMessage();
    return part;
}

void ds_change_gtext(int32_t pid, int32_t window, int32_t part, DsPoint point, std::string_view text) {
    const std::string copy(text);
    DsBeginRequest(DsMessageType::ChangeSubObject, pid, part);
    DsSetAttribute(DsNparent, window);
    DsSetAttribute(DsNx, point.x);
    DsSetAttribute(DsNy, point.y);
    DsSetAttribute(DsNstring, copy.c_str());
    DsSendMessage();
}

// Sends no position, unlike ds_change_gtext, and names the window a second time as DsNwindow.
void ds_change_gtext_label(int32_t pid, int32_t window, int32_t part, std::string_view text) {
    const std::string copy(text);
    DsBeginRequest(DsMessageType::ChangeSubObject, pid, part);
    DsSetAttribute(DsNparent, window);
    DsSetAttribute(DsNwindow, window);
    DsSetAttribute(DsNstring, copy.c_str());
    DsSendMessage();
}

int32_t ds_get_gtext_label(int32_t pid, int32_t window, int32_t part, std::string& text) {
    if (!answered(pid, [&] {
            DsBeginRequest(DsMessageType::GetSubObject, pid, part);
            DsSetAttribute(DsNparent, window);
            // The empty string only asks for the label; the reply brings its text.
            DsSetAttribute(DsNstring, "");
        })) {
        return 0;
    }
    DsAttributeValue value;
    ds_reply_attr_value(pid, DsNstring, value);
    // Copies the text out of the reply, so the caller's string does not depend on it. A reply
    // without a text pointer gives an empty label, still with result 1.
    text = value.pointer ? static_cast<const char*>(value.pointer) : "";
    return 1;
}

// Takes a pixmap where the other parts take a graphic context, and sends only a position as
// geometry.
int32_t ds_create_image(int32_t pid, int32_t window, int32_t reference, DsPoint point, int32_t pixmap) {
    const int32_t part = DsAllocPID(pid);
    DsBeginRequest(DsMessageType::CreateSubObject, pid, part);
    DsSetAttribute(DsNparent, window);
    DsSetAttribute(DsNobjectType, DsCgpImage);
    set_position(reference);
    DsSetAttribute(DsNx, point.x);
    DsSetAttribute(DsNy, point.y);
    DsSetAttribute(DsNpixmap, pixmap);
    DsSendMessage();
    // The one creation here that also flushes after its message.
    DsFlush();
    return part;
}

// Creates a part of the given kind, with `values` in the order of geometry_attributes, or as a
// list of points for polylines and polygons. The kind is checked only inside ds_set_geometry,
// after the request was begun, so an id is returned in any case.
int32_t ds_create_gpart(int32_t pid, int32_t window, int32_t kind, int32_t gc, int32_t reference,
                        std::span<const int16_t> values) {
    const int32_t part = DsAllocPID(pid);
    std::vector<int32_t> block;
    DsBeginRequest(DsMessageType::CreateSubObject, pid, part);
    DsSetAttribute(DsNparent, window);
    DsSetAttribute(DsNobjectType, kind);
    DsSetAttribute(DsNgc, gc);
    set_position(reference);
    ds_set_geometry(kind, values, block);
    DsSendMessage();
    return part;
}

// `kind` must be the part's real kind: it decides which attributes `values` become, and nothing
// here compares it with the part.
void ds_change_gpart(int32_t pid, int32_t window, int32_t kind, int32_t part, std::span<const int16_t> values) {
    std::vector<int32_t> block;
    DsBeginRequest(DsMessageType::ChangeSubObject, pid, part);
    DsSetAttribute(DsNparent, window);
    ds_set_geometry(kind, values, block);
    DsSendMessage();
}

// Changes one pair of attributes without the caller knowing the part's kind. `point` holds a width
// and a height, not a position, when the switch is kDsResizeBox.
void ds_change_gpart_geometry(int32_t pid, int32_t window, int32_t part, int32_t geometry_switch, DsPoint point) {
    DsBeginRequest(DsMessageType::ChangeSubObject, pid, part);
    DsSetAttribute(DsNparent, window);
    switch (geometry_switch) {
        case kDsMovePart:
            DsSetAttribute(DsNx, point.x);
            DsSetAttribute(DsNy, point.y);
            break;
        case kDsMoveBox:
            DsSetAttribute(DsNboxX, point.x);
            DsSetAttribute(DsNboxY, point.y);
            break;
        case kDsResizeBox:
            DsSetAttribute(DsNboxWidth, point.x);
            DsSetAttribute(DsNboxHeight, point.y);
            break;
        // The request is already open, so it is still sent, with nothing in it but the parent.
        default: DS_REPORT("ds_change_gpart_geometry", kDsLevelError, "%s", kUnknownSwitch); break;
    }
    DsSendMessage();
}

// `kind` goes both ways: with kDsGeometryOfKind it says which attributes to ask for, and after a
// reply it holds the part's kind. `values` views the shared buffer and must be copied to outlast
// the next geometry read.
int32_t ds_get_gpart_geometry(int32_t pid, int32_t window, int32_t part, int32_t geometry_switch, int32_t& kind,
                              std::span<const int16_t>& values) {
    const bool known =
        geometry_switch == kDsGeometryOfKind || geometry_switch == kDsPositionAndKind || geometry_switch == kDsBox;
    const int32_t asked_kind = kind;
    if (!answered(pid, [&] {
            DsBeginRequest(DsMessageType::GetSubObject, pid, part);
            DsSetAttribute(DsNparent, window);
            if (geometry_switch == kDsGeometryOfKind) {
                ds_query_geometry(asked_kind);
            } else if (geometry_switch == kDsPositionAndKind) {
                DsSetAttribute(DsNx, 0);
                DsSetAttribute(DsNy, 0);
            } else if (geometry_switch == kDsBox) {
                for (const int32_t id : {DsNboxX, DsNboxY, DsNboxWidth, DsNboxHeight}) DsSetAttribute(id, 0);
            } else {
                DS_REPORT("ds_get_gpart_geometry", kDsLevelError, "%s", kUnknownSwitch);
            }
            // Asked for with each switch, since the kind is needed below to unpack the geometry.
            DsSetAttribute(DsNobjectType, 0);
        })) {
        return 0;
    }
    kind = reply_number(pid, DsNobjectType);
    std::vector<int16_t>& read = read_values();
    // An unknown switch still returns 1 with `kind` set, but leaves `values` and the shared buffer
    // as they were.
    if (!known) {
        DS_REPORT("ds_get_gpart_geometry", kDsLevelError, "%s", kUnknownSwitch);
        return 1;
    }
    read.clear();
    if (geometry_switch == kDsGeometryOfKind) {
        // Unpacks by the kind the reply reports, not the one asked for. If the two differ,
        // attributes that were never requested may be looked up.
        ds_get_geometry(pid, kind, read);
    } else if (geometry_switch == kDsPositionAndKind) {
        for (const int32_t id : {DsNx, DsNy}) read.push_back(reply_short(pid, id));
    } else {
        for (const int32_t id : {DsNboxX, DsNboxY, DsNboxWidth, DsNboxHeight}) read.push_back(reply_short(pid, id));
    }
    values = read;
    return 1;
}

// The order of the parts belongs to the window, so the window is the object changed here, not the
// part. The part becomes its last (-1) or first (0), or else the next one after `reference`.
void ds_shift_gpart(int32_t pid, int32_t window, int32_t part, int32_t reference) {
    DsBeginRequest(DsMessageType::ChangeObject, pid, window);
    if (reference == -1) {
        DsSetAttribute(DsNlastSubObject, part);
    } else if (reference == 0) {
        DsSetAttribute(DsNfirstSubObject, part);
    } else {
        DsSetAttribute(DsNrefSubObject, reference);
        DsSetAttribute(DsNnextSubObject, part);
    }
    DsSendMessage();
}

void ds_change_gpart_gc(int32_t pid, int32_t window, int32_t part, int32_t gc) {
    DsBeginRequest(DsMessageType::ChangeSubObject, pid, part);
    DsSetAttribute(DsNparent, window);
    DsSetAttribute(DsNgc, gc);
    DsSendMessage();
}

// Turned round from ds_change_gpart_gc: the graphic context is the object changed, and window and
// part are only named in the request. No reply is awaited, so no values come back from this call.
void ds_get_gpart_gc(int32_t pid, int32_t window, int32_t part, int32_t gc) {
    DsBeginRequest(DsMessageType::ChangeObject, pid, gc);
    DsSetAttribute(DsNwindow, window);
    DsSetAttribute(DsNsubObject, part);
    DsSendMessage();
}

void ds_change_gpart_attr(int32_t pid, int32_t window, int32_t part, int32_t attribute) {
    ds_change_sub_object_attr(pid, window, part, attribute);
}

int32_t ds_get_gpart_attr(int32_t pid, int32_t window, int32_t part, int32_t& attribute) {
    if (!answered(pid, [&] {
            DsBeginRequest(DsMessageType::GetSubObject, pid, part);
            DsSetAttribute(DsNparent, window);
            DsSetAttribute(DsNattribute, 0);
        })) {
        return 0;
    }
    attribute = reply_number(pid, DsNattribute);
    return 1;
}

// Differs from ds_destroy_composite only in DsNtype, 0 here and 1 there, so the caller has to know
// which of the two it holds.
void ds_destroy_gpart(int32_t pid, int32_t window, int32_t part) {
    DsBeginRequest(DsMessageType::DestroySubObject, pid, part);
    DsSetAttribute(DsNparent, window);
    DsSetAttribute(DsNtype, 0);
    DsSendMessage();
}

// Groups existing parts, passed by id. The composite gets an id from the same allocator and a
// place in the order like a single part.
int32_t ds_create_composite(int32_t pid, int32_t window, int32_t reference, std::span<const int32_t> parts) {
    const int32_t composite = DsAllocPID(pid);
    DsBeginRequest(DsMessageType::CreateSubObject, pid, composite);
    DsSetAttribute(DsNparent, window);
    DsSetAttribute(DsNobjectType, DsCgpComposite);
    set_position(reference);
    DsSetAttribute(DsNsubObjectArray, parts.data(), static_cast<int32_t>(parts.size()));
    DsSendMessage();
    return composite;
}

int32_t ds_get_composite(int32_t pid, int32_t window, int32_t composite, std::span<const int32_t>& parts) {
    if (!answered(pid, [&] {
            DsBeginRequest(DsMessageType::GetSubObject, pid, composite);
            DsSetAttribute(DsNparent, window);
            // An empty array is enough to ask for the members.
            DsSetAttribute(DsNsubObjectArray, nullptr, 0);
        })) {
        return 0;
    }
    // A view into the reply; copy the ids before anything can replace it. A composite whose reply
    // lacks the array gives an empty span with result 1.
    parts = reply_longs(pid, DsNsubObjectArray);
    return 1;
}

void ds_destroy_composite(int32_t pid, int32_t window, int32_t composite) {
    DsBeginRequest(DsMessageType::DestroySubObject, pid, composite);
    DsSetAttribute(DsNparent, window);
    DsSetAttribute(DsNtype, 1);
    DsSendMessage();
}

// Asks the window for the part at a point. A result of 0 can mean that there is no reply yet or
// that the reply itself held 0; the caller cannot tell them apart.
int32_t ds_which_gpart(int32_t pid, int32_t window, DsPoint point) {
    if (!answered(pid, [&] {
            DsBeginRequest(DsMessageType::QueryObject, pid, window);
            DsSetAttribute(DsNsubObject, 0);
            DsSetAttribute(DsNx, point.x);
            DsSetAttribute(DsNy, point.y);
        })) {
        return 0;
    }
    return reply_number(pid, DsNsubObject);
}

// Asks for the parts in an area. DsNsize carries the caller's `size` out and the count found back.
int32_t ds_which_gparts(int32_t pid, int32_t window, DsArea area, int32_t size, DsFoundParts& found) {
    static constexpr int32_t kPlaceholder[] = {0};
    if (!answered(pid, [&] {
            DsBeginRequest(DsMessageType::QueryObject, pid, window);
            DsSetAttribute(DsNsubObjectArray, kPlaceholder, 1);
            DsSetAttribute(DsNx, area.x);
            DsSetAttribute(DsNparent, window);
            DsSetAttribute(DsNy, area.y);
            DsSetAttribute(DsNwidth, area.width);
            DsSetAttribute(DsNheight, area.height);
            DsSetAttribute(DsNsize, size);
        })) {
        return 0;
    }
    // The count is an attribute of its own, apart from the two arrays, which are empty if the
    // reply lacks them. Loops over `ids` or `states` should go by the length of the span.
    found.count = reply_number(pid, DsNsize);
    found.ids = reply_longs(pid, DsNsubObjectArray);
    found.states = reply_longs(pid, DsNstatusArray);
    return 1;
}

int32_t ds_get_gpart_sequence(int32_t pid, int32_t window, int32_t code, int32_t reference) {
    // Indexed by `code` - kDsFirstPart, so this order has to follow the constants from
    // kDsFirstPart to kDsPreviousPart.
    static constexpr std::array<int32_t, 4> kRelations{DsNfirstSubObject, DsNlastSubObject, DsNnextSubObject,
                                                       DsNprevSubObject};
    const bool known = code >= kDsFirstPart && code <= kDsPreviousPart;
    const bool relative = code == kDsNextPart || code == kDsPreviousPart;
    const int32_t relation = known ? kRelations[static_cast<size_t>(code - kDsFirstPart)] : 0;
    if (!answered(pid, [&] {
            DsBeginRequest(DsMessageType::QueryObject, pid, window);
            if (!known) {
                DS_REPORT("ds_get_gpart_sequence", kDsLevelError, "%s", kUnknownSwitch);
                // Leaves only the builder. answered() still sends the request, now without
                // attributes, and the function gives 0 even when a reply comes.
                return;
            }
            if (relative) DsSetAttribute(DsNrefSubObject, reference);
            // The relation asked for is the attribute that the reply brings the part's id in.
            // `reference` is used for next and previous alone.
            DsSetAttribute(relation, 0);
            if (relative) DsSetAttribute(DsNsubObject, reference);
        })) {
        return 0;
    }
    return known ? reply_number(pid, relation) : 0;
}

// Graphic contexts and fonts.

namespace {

// The position in this list is also the bit in a mask and the index in a `values` array. Mask 0x5
// therefore means function and background, taken from values[0] and values[2]. Reordering it
// changes the meaning of each caller's masks.
constexpr std::array<int32_t, kDsGcSlots> kGcSlots{DsNgcFunction,  DsNgcForeground, DsNgcBackground, DsNgcFillColor,
                                                   DsNgcLineWidth, DsNgcLineStyle,  DsNgcFillStyle,  DsNgcFontSet,
                                                   DsNgcTextStyle, DsNgcCapStyle,   DsNgcJoinStyle};
// Bits and indexes follow this list as for graphic contexts: weight is bit 1 and values[1], height
// is bit 3 and values[3].
constexpr std::array<int32_t, kDsFontSlots> kFontSlots{DsNfsTypeface, DsNfsWeight,   DsNfsSlant,
                                                       DsNfsHeight,   DsNfsPoints,   DsNfsSpacing,
                                                       DsNfsWidth,    DsNfsBaseline, DsNfsMaWidth};
/// The typeface is a text: the number arrays never carry it.
constexpr size_t kFirstFontNumber = 1;

// Adds to the open request the slots whose bit is set. Bits without a slot or a value are ignored,
// so a short `values` array never gets read past its end.
void set_masked(std::span<const int32_t> slots, size_t first, int32_t mask, std::span<const int32_t> values) {
    const size_t count = std::min(slots.size(), values.size());
    for (size_t i = first; i < count; ++i) {
        if (static_cast<uint32_t>(mask) & (1u << i)) DsSetAttribute(slots[i], values[i]);
    }
}

// Names every slot within `values`, with no mask: the length of the array decides what is asked
// for.
void set_placeholders(std::span<const int32_t> slots, size_t first, std::span<const int32_t> values) {
    const size_t count = std::min(slots.size(), values.size());
    for (size_t i = first; i < count; ++i) DsSetAttribute(slots[i], values[i]);
}

/// The reply's values of the slots within `values`, 0 for those it lacks; the bits of those it brought.
int32_t read_slots(int32_t pid, std::span<const int32_t> slots, size_t first, std::span<int32_t> values) {
    int32_t found = 0;
    const size_t count = std::min(slots.size(), values.size());
    for (size_t i = 0; i < count; ++i) {
        DsAttributeValue value;
        // Slots before `first` are set to 0 and not looked up, so values[0] of a font is 0 and its
        // bit stays clear.
        if (i >= first && ds_reply_attr_value(pid, slots[i], value)) {
            values[i] = value.number;
            found |= static_cast<int32_t>(1u << i);
        } else {
            values[i] = 0;
        }
    }
    return found;
}

}  // namespace

void ds_set_gc_values(int32_t mask, std::span<const int32_t> values) {
    set_masked(kGcSlots, 0, mask, values);
}

// The typeface bit is ignored here, even if the mask has it set.
void ds_set_font_values(int32_t mask, std::span<const int32_t> values) {
    set_masked(kFontSlots, kFirstFontNumber, mask, values);
}

// The mask joins the bits the reply states itself with those of the slots it really brought, so a
// bit can be set where the value read was 0 for want of an attribute.
void ds_get_gc_values(int32_t pid, int32_t& mask, std::span<int32_t> values) {
    mask = reply_number(pid, DsNgcMask) | read_slots(pid, kGcSlots, 0, values);
}

void ds_get_font_values(int32_t pid, int32_t& mask, std::span<int32_t> values) {
    mask = read_slots(pid, kFontSlots, kFirstFontNumber, values);
}

// Context ids come from ds_next_object_id, not from the allocator used for parts.
int32_t ds_create_gc(int32_t pid, int32_t parent, int32_t mask, std::span<const int32_t> values) {
    const int32_t gc = ds_next_object_id();
    DsBeginRequest(DsMessageType::CreateObject, pid, gc);
    DsSetAttribute(DsNobjectType, DsCgc);
    DsSetAttribute(DsNparent, parent);
    // The whole mask is sent, also bits for which `values` is too short to supply a value. Mask
    // and values should agree before the call.
    DsSetAttribute(DsNgcMask, mask);
    ds_set_gc_values(mask, values);
    DsSendMessage();
    return gc;
}

// Slots outside the mask are not sent, so the request says nothing about them.
void ds_change_gc(int32_t pid, int32_t gc, int32_t mask, std::span<const int32_t> values) {
    DsBeginRequest(DsMessageType::ChangeObject, pid, gc);
    DsSetAttribute(DsNgcMask, mask);
    ds_set_gc_values(mask, values);
    DsSendMessage();
}

int32_t ds_get_gc(int32_t pid, int32_t gc, int32_t& mask, std::span<int32_t> values) {
    if (!answered(pid, [&] {
            DsBeginRequest(DsMessageType::GetObject, pid, gc);
            // The current contents of `values` go out as placeholders, so the array must be
            // initialised before the first call.
            set_placeholders(kGcSlots, 0, values);
        })) {
        // Without a reply the mask is cleared but `values` stays as it was; the mask alone shows
        // that nothing was read.
        mask = 0;
        return 0;
    }
    ds_get_gc_values(pid, mask, values);
    return 1;
}

void ds_destroy_gc(int32_t pid, int32_t gc) {
    DsBeginRequest(DsMessageType::DestroyObject, pid, gc);
    DsSendMessage();
}

// Creates a font and reads back what the client really chose, in one wait. `requested` is masked
// on creation, while `actual` receives the numbers of the reply, 0 for those it lacks.
int32_t ds_load_font(int32_t pid, int32_t parent, int32_t mask, std::span<const int32_t> requested,
                     std::span<int32_t> actual) {
    if (!answered(pid, [&] {
            // The id is allocated inside the builder, which runs on the first run only. Outside
            // it, each further run while waiting would use up another id.
            const int32_t font = ds_next_object_id();
            DsBeginRequest(DsMessageType::CreateObject, pid, font);
            DsSetAttribute(DsNobjectType, DsCfontSet);
            DsSetAttribute(DsNparent, parent);
            ds_set_font_values(mask, requested);
            // The creation is sent here because the builder opens a second request; answered()
            // sends that one and waits for its reply.
            DsSendMessage();
            DsBeginRequest(DsMessageType::GetObject, pid, font);
            DsSetAttribute(DsNobjectType, DsCfontSet);
            // Asks for the slots that `requested` has room for, whatever the mask. A shorter
            // `requested` than `actual` therefore leaves the rest of `actual` at 0.
            set_placeholders(kFontSlots, kFirstFontNumber, requested);
        })) {
        return 0;
    }
    int32_t found = 0;
    ds_get_font_values(pid, found, actual);
    const ds_reply_slot* const slot = ds_find_reply_slot(pid);
    // The local id is gone by the run in which the reply arrives, so the font's id is taken from
    // the reply slot.
    return slot ? slot->object : 0;
}

// Drops the mask of slots found, so the caller sees a missing number and a real 0 alike. `values`
// also serves as the placeholders and sets how many slots are read.
int32_t ds_query_font(int32_t pid, int32_t font, std::span<int32_t> values) {
    if (!answered(pid, [&] {
            DsBeginRequest(DsMessageType::GetObject, pid, font);
            set_placeholders(kFontSlots, kFirstFontNumber, values);
        })) {
        return 0;
    }
    int32_t found = 0;
    ds_get_font_values(pid, found, values);
    return 1;
}

void ds_free_font(int32_t pid, int32_t font) {
    DsBeginRequest(DsMessageType::DestroyObject, pid, font);
    DsSendMessage();
}

// The client measures the text with the given font; only the string is sent, and the reply brings
// width and height. The two results are left unset until the function returns 1.
int32_t ds_text_extents(int32_t pid, int32_t font, std::string_view text, int32_t& width, int32_t& height) {
    const std::string copy(text);
    if (!answered(pid, [&] {
            DsBeginRequest(DsMessageType::QueryObject, pid, font);
            DsSetAttribute(DsNstring, copy.c_str());
        })) {
        return 0;
    }
    width = reply_number(pid, DsNwidth);
    height = reply_number(pid, DsNheight);
    return 1;
}

}  // namespace tarv
