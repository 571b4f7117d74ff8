// The graphic parts of a graphic window (texts, lines, polylines, polygons, rectangles, arcs, pies, images and
// composites), the graphic contexts they are drawn with, and fonts.
//
// A part is a sub-object of its window: requests about it name the part and carry the window in DsNparent. A new
// part's id is the process's next sub-object id; a new GC or font takes the runtime's next object id. Coordinates
// are 16-bit values, sent as 32-bit integers; values read back keep their low 16 bits. The senders that need the
// client's answer follow the waiting protocol (waits.h): they answer 0 while it is awaited, and 0 for an error reply,
// leaving their outputs as they were.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "display/vocabulary.h"

namespace tarv {

struct DsPoint {
    int16_t x = 0, y = 0;
};

// The geometry of a part: the values of its kind, in the order of its attributes (x, y for texts and images; xo, yo,
// xn, yn for lines; x1, y1, x2, y2, ... for polylines and polygons; x, y, width, height for rectangles, and angle
// and rotation after them for arcs and pies; nothing for composites).

/// Sets the geometry attributes of a kind; the 32-bit copy of a point list goes into `block`, which must live until
/// the request is sent. A kind outside 1 to 9 is reported, and nothing is set.
void ds_set_geometry(int32_t kind, std::span<const int16_t> values, std::vector<int32_t>& block);
/// The attributes that ask for a kind's geometry, with the value 0.
void ds_query_geometry(int32_t kind);
/// The geometry of the kind in the process's reply; an attribute that it lacks reads as 0.
void ds_get_geometry(int32_t pid, int32_t kind, std::vector<int16_t>& values);

int32_t ds_create_gtext(int32_t pid, int32_t window, int32_t gc, int32_t reference, DsPoint point,
                        std::string_view text);
void ds_change_gtext(int32_t pid, int32_t window, int32_t part, DsPoint point, std::string_view text);
void ds_change_gtext_label(int32_t pid, int32_t window, int32_t part, std::string_view text);
int32_t ds_get_gtext_label(int32_t pid, int32_t window, int32_t part, std::string& text);
/// Flushed at once.
int32_t ds_create_image(int32_t pid, int32_t window, int32_t reference, DsPoint point, int32_t pixmap);
/// `reference` places the new part: -1 last, 0 first, else after that part. The new part's id.
int32_t ds_create_gpart(int32_t pid, int32_t window, int32_t kind, int32_t gc, int32_t reference,
                        std::span<const int16_t> values);
void ds_change_gpart(int32_t pid, int32_t window, int32_t kind, int32_t part, std::span<const int16_t> values);

/// The switches of ds_change_gpart_geometry and ds_get_gpart_geometry.
enum DsGeometrySwitch : int32_t {
    kDsMovePart = 4,         // DsNx, DsNy
    kDsGeometryOfKind = 13,  // the geometry of the caller's kind
    kDsPositionAndKind = 14,
    kDsMoveBox = 22,  // DsNboxX, DsNboxY
    kDsBox = 23,
    kDsResizeBox = 24,  // DsNboxWidth, DsNboxHeight
};
/// An unknown switch is reported, and the request goes with DsNparent alone.
void ds_change_gpart_geometry(int32_t pid, int32_t window, int32_t part, int32_t geometry_switch, DsPoint point);
/// 1 read: `kind` becomes the kind that the client reports, and `values` points to its geometry (switch 13), to x and
/// y (14) or to the box (23), valid until the next read.
int32_t ds_get_gpart_geometry(int32_t pid, int32_t window, int32_t part, int32_t geometry_switch, int32_t& kind,
                              std::span<const int16_t>& values);

void ds_shift_gpart(int32_t pid, int32_t window, int32_t part, int32_t reference);
void ds_change_gpart_gc(int32_t pid, int32_t window, int32_t part, int32_t gc);
/// Tells the GC which part it is to be taken from; nothing comes back.
void ds_get_gpart_gc(int32_t pid, int32_t window, int32_t part, int32_t gc);
void ds_change_gpart_attr(int32_t pid, int32_t window, int32_t part, int32_t attribute);
int32_t ds_get_gpart_attr(int32_t pid, int32_t window, int32_t part, int32_t& attribute);
void ds_destroy_gpart(int32_t pid, int32_t window, int32_t part);

int32_t ds_create_composite(int32_t pid, int32_t window, int32_t reference, std::span<const int32_t> parts);
/// 1 read: `parts` points into the reply, valid until the process's next reply; none when the reply has no list.
int32_t ds_get_composite(int32_t pid, int32_t window, int32_t composite, std::span<const int32_t>& parts);
void ds_destroy_composite(int32_t pid, int32_t window, int32_t composite);

/// The part at the point, 0 for none.
int32_t ds_which_gpart(int32_t pid, int32_t window, DsPoint point);
struct DsArea {
    int16_t x = 0, y = 0, width = 0, height = 0;
};
struct DsFoundParts {
    int32_t count = 0;
    std::span<const int32_t> ids, states;  // into the reply
};
/// The parts in the area, asking for at most `size`: 1 read.
int32_t ds_which_gparts(int32_t pid, int32_t window, DsArea area, int32_t size, DsFoundParts& found);

/// The codes of ds_get_gpart_sequence.
enum DsPartRelation : int32_t { kDsFirstPart = 8, kDsLastPart = 9, kDsNextPart = 10, kDsPreviousPart = 11 };
/// The part in that relation (to `reference` for the next and previous ones), 0 for none.
int32_t ds_get_gpart_sequence(int32_t pid, int32_t window, int32_t code, int32_t reference);

// Graphic contexts and fonts: a mask chooses which slots of a value array travel; slot i goes with bit 1 << i. A GC
// has 11 slots; a font 9, of which slot 0, the typeface, is a text and never sent or read as a number. Only the
// slots within the array are looked at.

inline constexpr size_t kDsGcSlots = 11;
inline constexpr size_t kDsFontSlots = 9;

/// Sets the attributes of the slots whose bits are in the mask.
void ds_set_gc_values(int32_t mask, std::span<const int32_t> values);
void ds_set_font_values(int32_t mask, std::span<const int32_t> values);
/// Reads the slots from the process's reply, 0 for those it lacks; the mask is the bits of those it brought, over the
/// reply's own mask for a GC.
void ds_get_gc_values(int32_t pid, int32_t& mask, std::span<int32_t> values);
void ds_get_font_values(int32_t pid, int32_t& mask, std::span<int32_t> values);

int32_t ds_create_gc(int32_t pid, int32_t parent, int32_t mask, std::span<const int32_t> values);
void ds_change_gc(int32_t pid, int32_t gc, int32_t mask, std::span<const int32_t> values);
/// 1 read: the reply's mask with the bit of each slot it brought, and the values, 0 for those it lacks.
int32_t ds_get_gc(int32_t pid, int32_t gc, int32_t& mask, std::span<int32_t> values);
void ds_destroy_gc(int32_t pid, int32_t gc);
/// The font's id as the reply gives it, and its values read into `actual`; 0 on failure.
int32_t ds_load_font(int32_t pid, int32_t parent, int32_t mask, std::span<const int32_t> requested,
                     std::span<int32_t> actual);
/// 1 read: the values in the same array.
int32_t ds_query_font(int32_t pid, int32_t font, std::span<int32_t> values);
void ds_free_font(int32_t pid, int32_t font);
/// 1 measured.
int32_t ds_text_extents(int32_t pid, int32_t font, std::string_view text, int32_t& width, int32_t& height);

}  // namespace tarv
