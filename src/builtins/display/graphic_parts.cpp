#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "builtins/display/call_helpers.h"
#include "builtins/display/graphics.h"
#include "display/diagnostics.h"
#include "display/graphics.h"
#include "display/startup.h"
#include "memory/allocator.h"
#include "vm/builtin.h"
#include "vm/machine.h"
#include "vm/messages.h"

namespace tarv::builtins {
namespace {

constexpr size_t kLongestCreatedText = 511;
constexpr size_t kLongestChangedText = 255;
constexpr const char* kArrayTooSmall = "array too small";

int32_t pid_of(BuiltinCall& call) {
    return link_pid(call.process());
}

int16_t short_arg(BuiltinCall& call, int index) {
    return static_cast<int16_t>(call.long_arg(index));
}

DsPoint point_arg(BuiltinCall& call, int index) {
    return {short_arg(call, index), short_arg(call, index + 1)};
}

/// The points of a two-dimensional array: its coordinate dimension, the one whose elements lie side by side, and
/// the number of points.
struct PointArray {
    std::span<int32_t> values;
    int32_t coordinates = 0;
    int32_t points = 0;
};

std::optional<PointArray> point_array(BuiltinCall& call, int index) {
    const std::span<int32_t> values = long_array_arg(call, index, 2);
    if (call.failed()) return std::nullopt;
    const DimensionTable& dimensions = *call.arg(index).dimensions;
    return PointArray{values, dimensions[0].count, dimensions[1].count};
}

/// The points of a request as x, y pairs of 16 bits: up to 512 points in the built-in's own room, more in a block of
/// the process's pool, freed when the request has been built.
class PointBuffer {
public:
    static constexpr size_t kOwnPoints = 512;

    PointBuffer() = default;
    PointBuffer(const PointBuffer&) = delete;
    PointBuffer& operator=(const PointBuffer&) = delete;
    ~PointBuffer() { mal_free(block_); }

    /// Room for `points` points; false when the pool gives no block. A count that is no number of points takes none.
    bool reserve(mir_process& process, int32_t points) {
        if (points <= static_cast<int32_t>(kOwnPoints)) return true;
        block_ = static_cast<int16_t*>(process.mir_alloc_temp(2 * static_cast<size_t>(points) * sizeof(int16_t)));
        return block_ != nullptr;
    }
    /// The first `points` points, which must fit the room reserved.
    void use(size_t points) { count_ = 2 * points; }
    std::span<int16_t> values() { return {block_ ? block_ : own_.data(), count_}; }

private:
    std::array<int16_t, 2 * kOwnPoints> own_{};
    int16_t* block_ = nullptr;
    size_t count_ = 0;
};

/// Fills the buffer with the first `count` points of the array; the room comes first, then the array is checked. A
/// count that the array cannot give, or a negative one, is a fatal error. False when nothing is to be sent.
bool points_arg(BuiltinCall& call, int count_at, int array_at, const char* function, PointBuffer& buffer) {
    const int32_t count = call.long_arg(count_at);
    if (!buffer.reserve(call.process(), count)) {
        DS_REPORT(function, kDsLevelError, "failed to allocate %lld bytes\n", 4LL * count);
        return false;
    }
    const std::optional<PointArray> array = point_array(call, array_at);
    if (!array) return false;
    if (array->coordinates < 2) {
        static_cast<void>(call.fail("%s", MR_TYPEMIS));
        return false;
    }
    if (count < 0 || count > array->points) {
        static_cast<void>(call.fail("%s", kArrayTooSmall));
        return false;
    }
    buffer.use(static_cast<size_t>(count));
    const std::span<int16_t> values = buffer.values();
    for (size_t p = 0; p < static_cast<size_t>(count); ++p) {
        const size_t at = p * static_cast<size_t>(array->coordinates);
        values[2 * p] = static_cast<int16_t>(array->values[at]);
        values[2 * p + 1] = static_cast<int16_t>(array->values[at + 1]);
    }
    return true;
}

// Any kind of part.

BuiltinResult shift_gpart(BuiltinCall& call) {
    if (ds_link_up()) ds_shift_gpart(pid_of(call), call.long_arg(0), call.long_arg(1), call.long_arg(2));
    return call.return_nothing();
}

template <int32_t kSwitch>
BuiltinResult change_geometry(BuiltinCall& call) {
    if (kSwitch == kDsResizeBox && call.has_arg(4)) static_cast<void>(call.long_arg(4));
    if (ds_link_up())
        ds_change_gpart_geometry(pid_of(call), call.long_arg(0), call.long_arg(1), kSwitch, point_arg(call, 2));
    return call.return_nothing();
}

template <void (*kSend)(int32_t, int32_t, int32_t, int32_t)>
BuiltinResult send_three(BuiltinCall& call) {
    if (ds_link_up()) kSend(pid_of(call), call.long_arg(0), call.long_arg(1), call.long_arg(2));
    return call.return_nothing();
}

BuiltinResult destroy_gpart(BuiltinCall& call) {
    if (ds_link_up()) ds_destroy_gpart(pid_of(call), call.long_arg(0), call.long_arg(1));
    return call.return_nothing();
}

template <int32_t kCode>
BuiltinResult gpart_in_sequence(BuiltinCall& call) {
    const bool relative = kCode == kDsNextPart || kCode == kDsPreviousPart;
    const int32_t part =
        ds_link_up() ? ds_get_gpart_sequence(pid_of(call), call.long_arg(0), kCode, relative ? call.long_arg(1) : 0)
                     : 0;
    if (awaited(call)) return call.repeat();
    return call.return_long(part);
}

BuiltinResult which_gpart(BuiltinCall& call) {
    const int32_t part = ds_link_up() ? ds_which_gpart(pid_of(call), call.long_arg(0), point_arg(call, 1)) : 0;
    if (awaited(call)) return call.repeat();
    return call.return_long(part);
}

BuiltinResult which_gparts(BuiltinCall& call) {
    const DsArea area{short_arg(call, 1), short_arg(call, 2), short_arg(call, 3), short_arg(call, 4)};
    const std::span<int32_t> ids = long_array_arg(call, 6, 1);
    if (call.failed()) return BuiltinResult::kFailed;
    const std::span<int32_t> states = long_array_arg(call, 7, 1);
    if (call.failed()) return BuiltinResult::kFailed;
    const auto size = static_cast<int32_t>(std::max(ids.size(), states.size()));
    DsFoundParts found;
    const int32_t status = ds_link_up() ? ds_which_gparts(pid_of(call), call.long_arg(0), area, size, found) : 0;
    if (awaited(call)) return call.repeat();
    if (status == 1) {
        call.put_long(5, found.count);
        const auto copied = [&](std::span<const int32_t> from, std::span<int32_t> into) {
            const size_t count = std::min({into.size(), static_cast<size_t>(std::max(found.count, 0)), from.size()});
            std::copy_n(from.begin(), count, into.begin());
        };
        copied(found.ids, ids);
        copied(found.states, states);
    }
    return call.return_long(status);
}

BuiltinResult get_gpart_attr(BuiltinCall& call) {
    int32_t attribute = 0;
    const int32_t status =
        ds_link_up() ? ds_get_gpart_attr(pid_of(call), call.long_arg(0), call.long_arg(1), attribute) : 0;
    if (awaited(call)) return call.repeat();
    if (status == 1) call.put_long(2, attribute);
    return call.return_long(status);
}

/// A geometry read: the values go to the reference arguments from `first` on, as many as there are of both.
BuiltinResult read_geometry(BuiltinCall& call, int32_t geometry_switch, int32_t kind, int first, int wanted,
                            int kind_at = -1) {
    std::span<const int16_t> values;
    const int32_t status = ds_link_up() ? ds_get_gpart_geometry(pid_of(call), call.long_arg(0), call.long_arg(1),
                                                                geometry_switch, kind, values)
                                        : 0;
    if (awaited(call)) return call.repeat();
    if (status == 1) {
        if (kind_at >= 0) call.put_long(kind_at, kind);
        const size_t count = std::min(values.size(), static_cast<size_t>(wanted));
        for (size_t i = 0; i < count; ++i) call.put_long(first + static_cast<int>(i), values[i]);
    }
    return call.return_long(status);
}

BuiltinResult get_gpart(BuiltinCall& call) {
    return read_geometry(call, kDsPositionAndKind, 0, 3, 2, 2);
}

BuiltinResult get_gpart_box(BuiltinCall& call) {
    return read_geometry(call, kDsBox, 0, 2, 4);
}

// Each kind.

template <int32_t kKind, int kValues>
BuiltinResult create_shape(BuiltinCall& call) {
    std::array<int16_t, kValues> values{};
    for (int i = 0; i < kValues; ++i) values[static_cast<size_t>(i)] = short_arg(call, 3 + i);
    const int32_t part = ds_link_up() ? ds_create_gpart(pid_of(call), call.long_arg(0), kKind, call.long_arg(1),
                                                        call.long_arg(2), values)
                                      : 0;
    return call.return_long(part);
}

template <int32_t kKind, int kValues>
BuiltinResult change_shape(BuiltinCall& call) {
    std::array<int16_t, kValues> values{};
    for (int i = 0; i < kValues; ++i) values[static_cast<size_t>(i)] = short_arg(call, 2 + i);
    if (ds_link_up()) ds_change_gpart(pid_of(call), call.long_arg(0), kKind, call.long_arg(1), values);
    return call.return_nothing();
}

template <int32_t kKind, int kValues>
BuiltinResult get_shape(BuiltinCall& call) {
    return read_geometry(call, kDsGeometryOfKind, kKind, 2, kValues);
}

template <int32_t kKind>
BuiltinResult create_points(BuiltinCall& call) {
    PointBuffer buffer;
    if (!points_arg(call, 3, 4, kKind == DsCgpPolyline ? "gfx_create_polyline" : "gfx_create_polygon", buffer)) {
        return call.failed() ? BuiltinResult::kFailed : call.return_long(0);
    }
    const int32_t part = ds_link_up() ? ds_create_gpart(pid_of(call), call.long_arg(0), kKind, call.long_arg(1),
                                                        call.long_arg(2), buffer.values())
                                      : 0;
    return call.return_long(part);
}

template <int32_t kKind>
BuiltinResult change_points(BuiltinCall& call) {
    PointBuffer buffer;
    if (!points_arg(call, 2, 3, kKind == DsCgpPolyline ? "gfx_change_polyline" : "gfx_change_polygon", buffer)) {
        return call.failed() ? BuiltinResult::kFailed : call.return_nothing();
    }
    if (ds_link_up()) ds_change_gpart(pid_of(call), call.long_arg(0), kKind, call.long_arg(1), buffer.values());
    return call.return_nothing();
}

template <int32_t kKind>
BuiltinResult get_points(BuiltinCall& call) {
    int32_t kind = kKind;
    std::span<const int16_t> values;
    const int32_t status = ds_link_up() ? ds_get_gpart_geometry(pid_of(call), call.long_arg(0), call.long_arg(1),
                                                                kDsGeometryOfKind, kind, values)
                                        : 0;
    if (awaited(call)) return call.repeat();
    if (status != 1) return call.return_long(0);
    // The points are those of the reply's point array, also where the part is reported as of another kind.
    std::vector<int16_t> reported;
    if (kind != DsCgpPolyline && kind != DsCgpPolygon) {
        ds_get_geometry(pid_of(call), DsCgpPolyline, reported);
        values = reported;
    }
    const auto points = static_cast<int32_t>(values.size() / 2);
    call.put_long(2, points);
    const std::optional<PointArray> array = point_array(call, 3);
    if (!array) return BuiltinResult::kFailed;
    if (array->coordinates != 2 || array->points < points) return call.fail("%s", kArrayTooSmall);
    for (int32_t p = 0; p < 2 * points; ++p) array->values[static_cast<size_t>(p)] = values[static_cast<size_t>(p)];
    return call.return_long(1);
}

BuiltinResult create_gtext(BuiltinCall& call) {
    const std::string text = get_bounded_text(call.arg(5), kLongestCreatedText, 0);
    const int32_t part = ds_link_up() ? ds_create_gtext(pid_of(call), call.long_arg(0), call.long_arg(1),
                                                        call.long_arg(2), point_arg(call, 3), text)
                                      : 0;
    return call.return_long(part);
}

BuiltinResult change_gtext(BuiltinCall& call) {
    const std::string text = get_bounded_text(call.arg(4), kLongestChangedText, 0);
    if (ds_link_up()) ds_change_gtext(pid_of(call), call.long_arg(0), call.long_arg(1), point_arg(call, 2), text);
    return call.return_nothing();
}

BuiltinResult change_gtext_label(BuiltinCall& call) {
    const std::string text = get_bounded_text(call.arg(2), kLongestChangedText, 0);
    if (ds_link_up()) ds_change_gtext_label(pid_of(call), call.long_arg(0), call.long_arg(1), text);
    return call.return_nothing();
}

BuiltinResult get_gtext_label(BuiltinCall& call) {
    std::string text;
    const int32_t status =
        ds_link_up() ? ds_get_gtext_label(pid_of(call), call.long_arg(0), call.long_arg(1), text) : 0;
    if (awaited(call)) return call.repeat();
    if (status == 1) call.put_string(2, text);
    return call.return_long(status);
}

BuiltinResult create_image(BuiltinCall& call) {
    const int32_t part = ds_link_up() ? ds_create_image(pid_of(call), call.long_arg(0), call.long_arg(1),
                                                        point_arg(call, 2), call.long_arg(4))
                                      : 0;
    return call.return_long(part);
}

BuiltinResult create_composite(BuiltinCall& call) {
    const int32_t count = call.long_arg(2);
    const std::span<int32_t> parts = long_array_arg(call, 3, 1);
    if (call.failed()) return BuiltinResult::kFailed;
    if (count < 0 || static_cast<size_t>(count) > parts.size()) return call.fail("%s", kArrayTooSmall);
    const int32_t composite =
        ds_link_up() ? ds_create_composite(pid_of(call), call.long_arg(0), call.long_arg(1), parts.first(count)) : 0;
    return call.return_long(composite);
}

BuiltinResult get_composite(BuiltinCall& call) {
    std::span<const int32_t> parts;
    const int32_t status = ds_link_up() ? ds_get_composite(pid_of(call), call.long_arg(0), call.long_arg(1), parts) : 0;
    if (awaited(call)) return call.repeat();
    if (status != 1) return call.return_long(0);
    const std::span<int32_t> into = long_array_arg(call, 3, 1);
    if (call.failed()) return BuiltinResult::kFailed;
    call.put_long(2, static_cast<int32_t>(parts.size()));
    std::copy_n(parts.begin(), std::min(into.size(), parts.size()), into.begin());
    return call.return_long(1);
}

BuiltinResult destroy_composite(BuiltinCall& call) {
    if (ds_link_up()) ds_destroy_composite(pid_of(call), call.long_arg(0), call.long_arg(1));
    return call.return_nothing();
}

constexpr builtin_entry kGraphicPartBuiltins[] = {
    {"shift.gpart", shift_gpart, "void (long object, long gpart, long ref)",
     "shift.gpart(object, gpart, ref) moves the part in its object's order: last for ref -1, first for 0, else "
     "directly after the part ref."},
    {"move.gpart", change_geometry<kDsMovePart>, "void (long object, long gpart, long x, long y)",
     "move.gpart(object, gpart, x, y) moves the part to the point."},
    {"move.gpart.box", change_geometry<kDsMoveBox>, "void (long object, long gpart, long x, long y)",
     "move.gpart.box(object, gpart, x, y) moves the part's bounding box to the point."},
    {"resize.gpart.box", change_geometry<kDsResizeBox>,
     "void (long object, long gpart, long width, long height, [long unused])",
     "resize.gpart.box(object, gpart, width, height) gives the part's bounding box the size; a fifth argument is "
     "ignored."},
    {"get.gpart.gc", send_three<ds_get_gpart_gc>, "void (long object, long gpart, long gc)",
     "get.gpart.gc(object, gpart, gc) has the display server set the graphic context to the part's values."},
    {"change.gpart.gc", send_three<ds_change_gpart_gc>, "void (long object, long gpart, long gc)",
     "change.gpart.gc(object, gpart, gc) draws the part with another graphic context."},
    {"change.gpart.attr", send_three<ds_change_gpart_attr>, "void (long object, long gpart, long attribute)",
     "change.gpart.attr(object, gpart, attribute) sets the part's display attribute."},
    {"get.gpart.attr", get_gpart_attr, "long (long object, long gpart, ref long attribute)",
     "get.gpart.attr(object, gpart, attribute) reads the part's display attribute; 1, or 0 when the display server "
     "could not answer (the variable is then left alone)."},
    {"destroy.gpart", destroy_gpart, "void (long object, long gpart)",
     "destroy.gpart(object, gpart) removes the part from its object."},
    {"first.gpart", gpart_in_sequence<kDsFirstPart>, "long (long object)", "The first part of the object, 0 for none."},
    {"last.gpart", gpart_in_sequence<kDsLastPart>, "long (long object)", "The last part of the object, 0 for none."},
    {"next.gpart", gpart_in_sequence<kDsNextPart>, "long (long object, long gpart)",
     "The part after the given one in its object, 0 for none."},
    {"prev.gpart", gpart_in_sequence<kDsPreviousPart>, "long (long object, long gpart)",
     "The part before the given one in its object, 0 for none."},
    {"which.gpart", which_gpart, "long (long object, long x, long y)",
     "which.gpart(object, x, y): the part at the point, 0 for none."},
    {"which.gparts", which_gparts,
     "long (long object, long x, long y, long width, long height, ref long count, ref long ids(), ref long states())",
     "which.gparts(object, x, y, width, height, count, ids, states) finds the parts in the area: their number goes to "
     "count, as many ids and states as the arrays hold to them; 1, or 0 when the display server could not answer."},
    {"get.gpart", get_gpart, "long (long object, long gpart, ref long type, ref long x, ref long y)",
     "get.gpart(object, gpart, type, x, y) reads the part's kind (1 text to 9 composite) and position; 1, or 0."},
    {"get.gpart.box", get_gpart_box,
     "long (long object, long gpart, ref long x, ref long y, ref long width, ref long height)",
     "get.gpart.box(object, gpart, x, y, width, height) reads the part's bounding box; 1, or 0."},
    {"create.rectangle", create_shape<DsCgpRectangle, 4>,
     "long (long object, long gc, long ref, long x, long y, long width, long height)",
     "create.rectangle(object, gc, ref, x, y, width, height) draws a rectangle placed by ref as shift.gpart places "
     "parts; the new part's id."},
    {"change.rectangle", change_shape<DsCgpRectangle, 4>,
     "void (long object, long gpart, long x, long y, long width, long height)",
     "change.rectangle(object, gpart, x, y, width, height) gives the rectangle new geometry."},
    {"get.rectangle", get_shape<DsCgpRectangle, 4>,
     "long (long object, long gpart, ref long x, ref long y, ref long width, ref long height)",
     "get.rectangle(object, gpart, x, y, width, height) reads the rectangle's geometry; 1, or 0."},
    {"create.polyline", create_points<DsCgpPolyline>,
     "long (long object, long gc, long ref, long count, ref long points(,))",
     "create.polyline(object, gc, ref, count, points) draws a line through the first count points of the array of "
     "x, y pairs; the new part's id. A count beyond the array ends the process (\"array too small\")."},
    {"change.polyline", change_points<DsCgpPolyline>, "void (long object, long gpart, long count, ref long points(,))",
     "change.polyline(object, gpart, count, points) gives the polyline new points."},
    {"get.polyline", get_points<DsCgpPolyline>, "long (long object, long gpart, ref long count, ref long points(,))",
     "get.polyline(object, gpart, count, points) reads the number of points into count and the points into the "
     "array; 1, or 0. An array with too little room ends the process (\"array too small\")."},
    {"create.polygon", create_points<DsCgpPolygon>,
     "long (long object, long gc, long ref, long count, ref long points(,))",
     "As create.polyline, for a closed polygon."},
    {"change.polygon", change_points<DsCgpPolygon>, "void (long object, long gpart, long count, ref long points(,))",
     "As change.polyline, for a polygon."},
    {"get.polygon", get_points<DsCgpPolygon>, "long (long object, long gpart, ref long count, ref long points(,))",
     "As get.polyline, for a polygon."},
    {"create.arc", create_shape<DsCgpArc, 6>,
     "long (long object, long gc, long ref, long x, long y, long width, long height, long angle, long rotation)",
     "create.arc(object, gc, ref, x, y, width, height, angle, rotation) draws an arc in the box; the new part's id."},
    {"change.arc", change_shape<DsCgpArc, 6>,
     "void (long object, long gpart, long x, long y, long width, long height, long angle, long rotation)",
     "change.arc(object, gpart, x, y, width, height, angle, rotation) gives the arc new geometry."},
    {"get.arc", get_shape<DsCgpArc, 6>,
     "long (long object, long gpart, ref long x, ref long y, ref long width, ref long height, ref long angle, ref "
     "long rotation)",
     "get.arc(object, gpart, x, y, width, height, angle, rotation) reads the arc's geometry; 1, or 0."},
    {"create.pie", create_shape<DsCgpPie, 6>,
     "long (long object, long gc, long ref, long x, long y, long width, long height, long angle, long rotation)",
     "As create.arc, for a pie."},
    {"change.pie", change_shape<DsCgpPie, 6>,
     "void (long object, long gpart, long x, long y, long width, long height, long angle, long rotation)",
     "As change.arc, for a pie."},
    {"get.pie", get_shape<DsCgpPie, 6>,
     "long (long object, long gpart, ref long x, ref long y, ref long width, ref long height, ref long angle, ref "
     "long rotation)",
     "As get.arc, for a pie."},
    {"create.gtext", create_gtext, "long (long object, long gc, long ref, long x, long y, const string text())",
     "create.gtext(object, gc, ref, x, y, text) draws the text (at most 511 bytes) at the point; the new part's id."},
    {"change.gtext", change_gtext, "void (long object, long gpart, long x, long y, const string text())",
     "change.gtext(object, gpart, x, y, text) moves the graphic text and gives it a new text (at most 255 bytes)."},
    {"change.gtext.label", change_gtext_label, "void (long object, long gpart, const string label())",
     "change.gtext.label(object, gpart, label) gives the graphic text a new text (at most 255 bytes)."},
    {"get.gtext", get_shape<DsCgpText, 4>,
     "long (long object, long gpart, ref long x, ref long y, ref long width, ref long height)",
     "get.gtext(object, gpart, x, y, width, height) reads the graphic text's position and extent; 1, or 0."},
    {"get.gtext.label", get_gtext_label, "long (long object, long gpart, ref string label())",
     "get.gtext.label(object, gpart, label) reads the graphic text's text; 1, or 0."},
    {"create.image", create_image, "long (long object, long ref, long x, long y, long pixmap)",
     "create.image(object, ref, x, y, pixmap) shows the display server's pixmap at the point; the new part's id."},
    {"get.image", get_shape<DsCgpImage, 4>,
     "long (long object, long gpart, ref long x, ref long y, ref long width, ref long height)",
     "get.image(object, gpart, x, y, width, height) reads the image's position and extent; 1, or 0."},
    {"create.line", create_shape<DsCgpLine, 4>,
     "long (long object, long gc, long ref, long xo, long yo, long xn, long yn)",
     "create.line(object, gc, ref, xo, yo, xn, yn) draws a line between the two points; the new part's id."},
    {"change.line", change_shape<DsCgpLine, 4>, "void (long object, long line, long xo, long yo, long xn, long yn)",
     "change.line(object, line, xo, yo, xn, yn) gives the line new end points."},
    {"get.line", get_shape<DsCgpLine, 4>,
     "long (long object, long line, ref long xo, ref long yo, ref long xn, ref long yn)",
     "get.line(object, line, xo, yo, xn, yn) reads the line's end points; 1, or 0."},
    {"create.composite", create_composite, "long (long object, long ref, long count, ref long parts())",
     "create.composite(object, ref, count, parts) groups the first count parts of the array; the new part's id. A "
     "count beyond the array ends the process (\"array too small\")."},
    {"get.composite", get_composite, "long (long object, long composite, ref long count, ref long parts())",
     "get.composite(object, composite, count, parts) reads the number of grouped parts into count and as many of "
     "their ids as the array holds; 1, or 0."},
    {"destroy.composite", destroy_composite, "void (long object, long composite)",
     "destroy.composite(object, composite) removes the composite from its object."},
};

}  // namespace

BuiltinFamily graphic_part_builtins() {
    return {"display graphic parts", kGraphicPartBuiltins};
}

}  // namespace tarv::builtins
