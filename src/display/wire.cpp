#include "display/wire.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "display/codec.h"
#include "display/diagnostics.h"
#include "display/link.h"
#include "text/cirvant.h"

namespace tarv {
namespace {

constexpr size_t kSmallItem = 8;

}  // namespace

void ds_put(const void* data, size_t count) {
    DsLink& link = ds_link();
    al_stream* const output = link.output.get();
    if (!output) return;
    const size_t room = output->buffer_size() > output->pending() ? output->buffer_size() - output->pending() : 0;
    if (room < count) link.wrapped = true;
    // The numbers of a message go byte by byte, which spares them the stream's general path.
    if (count <= kSmallItem && !(output->flags() & kStreamWriteThrough)) {
        for (const uint8_t byte : std::span(static_cast<const uint8_t*>(data), count)) output->put(byte);
        return;
    }
    swrite(data, count, *output);
}

bool ds_get(void* data, size_t count) {
    al_stream* const input = ds_link().input.get();
    int64_t got = 0;
    if (input && count <= kSmallItem && input->unread() >= count) {
        auto* const bytes = static_cast<uint8_t*>(data);
        for (int byte = 0; got < static_cast<int64_t>(count) && (byte = input->get()) >= 0; ++got) {
            bytes[got] = static_cast<uint8_t>(byte);
        }
    } else if (input && count) {
        got = sread(data, count, *input);
    }
    const size_t delivered = got > 0 ? static_cast<size_t>(got) : 0;
    if (delivered == count) return true;
    std::memset(static_cast<uint8_t*>(data) + delivered, 0, count - delivered);
    ds_link().short_read = true;
    return false;
}

bool ds_skip(size_t count) {
    std::array<uint8_t, 512> scratch;
    while (count > 0) {
        const size_t part = std::min(count, scratch.size());
        if (!ds_get(scratch.data(), part)) return false;
        count -= part;
    }
    return true;
}

int ds_get_byte() {
    al_stream* const input = ds_link().input.get();
    const int byte = input ? sgetc(*input) : -1;
    if (byte < 0) ds_link().short_read = true;
    return byte;
}

bool ds_short_read() {
    return ds_link().short_read;
}

void ds_clear_short_read() {
    ds_link().short_read = false;
}

size_t ds_utf8_fit(const char* text, size_t length) {
    constexpr size_t kMaxCount = 0xFFFF;
    if (length <= kMaxCount) return length;
    size_t end = kMaxCount;
    while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

int32_t ds_tss_to_utf8(const char* text, size_t length, char* out, size_t capacity) {
    if (length == 0) return 0;
    ConversionControl control{.source_length = static_cast<int32_t>(length),
                              .capacity = static_cast<int32_t>(capacity),
                              .options = kConvertStopAtNul | kConvertForExchange};
    const int32_t result = CirvantTssToUtf8(text, out, &control);
    return result == kReplacementUsed ? control.written : result < 0 ? -1 : result;
}

int32_t ds_utf8_to_tss(const char* text, size_t length, char* out, size_t capacity) {
    if (length == 0) return 0;
    ConversionControl control{.source_length = static_cast<int32_t>(length),
                              .capacity = static_cast<int32_t>(capacity),
                              .options = kConvertForExchange};
    const int32_t result = CirvantUtf8ToTss(text, out, &control);
    return result == kReplacementUsed ? control.written : result < 0 ? -1 : result;
}

bool ds_value_fits(uint64_t bytes, const char* function) {
    if (bytes <= kDsMaxReceivedValue) return true;
    const auto shown = static_cast<int>(std::min<uint64_t>(bytes, INT32_MAX));
    DS_REPORT(function, kDsLevelError, ds_text(DS_CANNOTALLOC), shown);
    ds_link_failure(format_tss_message("%s: the display server announced a value of %d bytes", function, shown));
    return false;
}

}  // namespace tarv
