#include <algorithm>

#include "builtins/display/call_helpers.h"
#include "builtins/display/graphics.h"
#include "display/gif.h"
#include "vm/builtin.h"
#include "vm/messages.h"
#include "vm/values/multi_language.h"

namespace tarv::builtins {
namespace {

std::span<uint8_t> bytes_of(std::span<char> text) {
    return {reinterpret_cast<uint8_t*>(text.data()), text.size()};
}

BuiltinResult get_pixmap_info(BuiltinCall& call) {
    if (!call.arg(0).has(sym::STRING)) return call.return_long(0);
    DsGifInfo info;
    const int result = ds_gif_info(info, bytes_of(call.buffer_arg(0)));
    call.put_long(1, info.colours);
    call.put_long(2, info.width);
    call.put_long(3, info.height);
    return call.return_long(result);
}

BuiltinResult compress_pixmap(BuiltinCall& call) {
    const std::span<int32_t> palette = long_array_arg(call, 0);
    if (call.failed()) return BuiltinResult::kFailed;
    if (!call.arg(2).has(sym::STRING) || !call.arg(5).has(sym::STRING)) return call.return_long(0);
    const int32_t colours = std::min<int64_t>(call.long_arg(1), static_cast<int64_t>(palette.size()));
    if (colours < 1) return call.return_long(0);
    const std::span<char> pixels = call.buffer_arg(2);
    const std::span<char> output = call.buffer_arg(5);
    size_t length = 0;
    if (!ds_gif_compress(palette.first(static_cast<size_t>(colours)), bytes_of(pixels), call.long_arg(3),
                         call.long_arg(4), bytes_of(output), length)) {
        return call.return_long(0);
    }
    mlsym_propagate_write(call.arg(5));
    call.put_long(6, static_cast<int32_t>(length));
    return call.return_long(1);
}

BuiltinResult decompress_pixmap(BuiltinCall& call) {
    const std::span<int32_t> palette = long_array_arg(call, 1);
    if (call.failed()) return BuiltinResult::kFailed;
    if (!call.arg(0).has(sym::STRING) || !call.arg(2).has(sym::STRING)) return call.return_long(0);
    const int result = ds_gif_decompress(bytes_of(call.buffer_arg(0)), palette, bytes_of(call.buffer_arg(2)));
    mlsym_propagate_write(call.arg(2));
    return call.return_long(result);
}

constexpr builtin_entry kPixmapBuiltins[] = {
    {"get.pixmap.info", get_pixmap_info, "long (const string gif(), ref long colours, ref long width, ref long height)",
     "get.pixmap.info(gif, colours, width, height) reads the colour count and the size of the first image of GIF "
     "data; 1, or 0 when the data holds no image."},
    {"compress.pixmap", compress_pixmap,
     "long (ref long palette(), long colours, const string pixels(), long width, long height, ref string gif(), ref "
     "long length)",
     "compress.pixmap(palette, colours, pixels, width, height, gif, length) writes the width × height pixels (one "
     "byte each, an index into the first colours of the palette of 0xRRGGBB values) as a GIF87a image into gif and its "
     "length into length; 1, or 0 when gif has too little room, there are fewer pixels than the size asks, or no "
     "colours."},
    {"decompress.pixmap", decompress_pixmap, "long (const string gif(), ref long palette(), ref string pixels())",
     "decompress.pixmap(gif, palette, pixels) reads the first image of GIF data: its colours into the palette as "
     "0xRRGGBB values, its pixels into pixels, one byte each, row by row; 1, or 0 for data that is no GIF or ends "
     "early, a palette too small for the colours, or pixels with too little room."},
};

}  // namespace

BuiltinFamily pixmap_builtins() {
    return {"display pixmaps", kPixmapBuiltins};
}

}  // namespace tarv::builtins
