// The byte-level reading and writing of the link's streams, shared by the codec's parts. Not for callers outside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarv {

/// Writes to the output stream, setting the wrapped flag when the buffer has less room than the item. Nothing
/// happens without an output stream.
void ds_put(const void* data, size_t count);

/// Reads exactly `count` bytes; false when the input ended first (the rest of `data` is then zero).
bool ds_get(void* data, size_t count);
/// Consumes `count` bytes; false at the end of the input.
bool ds_skip(size_t count);
/// One byte, or -1 at the end of the input.
int ds_get_byte();
/// Whether a read since the last ds_clear_short_read came short.
bool ds_short_read();
void ds_clear_short_read();

/// The length of a UTF-8 text cut at a character's start, so that it fits the u16 count before it.
size_t ds_utf8_fit(const char* text, size_t length);
/// Converts internal text up to its NUL or `length` to UTF-8 into `out` of `capacity` bytes: the bytes written, or
/// -1 when the conversion failed.
int32_t ds_tss_to_utf8(const char* text, size_t length, char* out, size_t capacity);
/// Converts UTF-8 to internal text into `out` of `capacity` bytes: the bytes written, or -1.
int32_t ds_utf8_to_tss(const char* text, size_t length, char* out, size_t capacity);

/// Whether a value of `bytes` may be taken from the client. Beyond the limit the link fails, after a report.
bool ds_value_fits(uint64_t bytes, const char* function);

}  // namespace tarv
