/*
 * Keeps each statement hint as a value plus a flag bit that tells whether the hint was given. The
 * setters raise the bit and the getters test it before they hand out the value, so a hint set to 0
 * differs from an absent one. No bit is cleared again here.
 */
#include "sql/exec/hints.h"

#include "sql/base/logger.h"

namespace tarv {

namespace {

// `out` is left untouched when the flag is clear, so a caller can preload its default.
int32_t get_if(int32_t flags, int32_t flag, int32_t value, int32_t& out) {
    if ((flags & flag) == 0) return 0;
    out = value;
    return 1;
}

}  // namespace

void SQLHints::SetArrayFetching(int32_t enabled) {
    flags |= kArrayFetching;
    array_fetching = enabled;
}

int32_t SQLHints::GetArrayFetching(int32_t& enabled) const {
    return get_if(flags, kArrayFetching, array_fetching, enabled);
}

void SQLHints::SetArrayFetchingSize(int32_t size) {
    flags |= kArrayFetchingSize;
    array_fetching_size = size;
}

int32_t SQLHints::GetArrayFetchingSize(int32_t& size) const {
    return get_if(flags, kArrayFetchingSize, array_fetching_size, size);
}

void SQLHints::SetBufferSize(int32_t size) {
    flags |= kBufferSize;
    buffer_size = size;
}

int32_t SQLHints::GetBufferSize(int32_t& size) const {
    return get_if(flags, kBufferSize, buffer_size, size);
}

void SQLHints::SetOrdered() {
    flags |= kOrdered;
}

// A null text still counts as a given hint: the flag is set and GetString answers 1 with a null
// pointer.
void SQLHints::SetString(const char* text) {
    flags |= kString;
    hint_string = text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

int32_t SQLHints::GetString(const char*& text) const {
    if ((flags & kString) == 0) return 0;
    // The pointer leads into this object's own string, so it must not be used after the next
    // SetString or the end of the object.
    text = hint_string ? hint_string->c_str() : nullptr;
    return 1;
}

// SetRowMode(0) raises the flag too, so GetRowMode then answers 1 with `first` 0.
void SQLHints::SetRowMode(int32_t first) {
    flags |= kRowMode;
    row_mode_first = first;
}

int32_t SQLHints::GetRowMode(int32_t& first) const {
    return get_if(flags, kRowMode, row_mode_first, first);
}

void SQLHints::SetNoHints() {
    flags |= kNoHints;
}

void SQLHints::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "SQLHints(" << sql_endl << sql_indent;
    if (flags & kArrayFetching) log << "Array fetching: " << (array_fetching != 0) << sql_endl;
    if (flags & kArrayFetchingSize) log << "Array fetching size: " << array_fetching_size << sql_endl;
    if (flags & kBufferSize) log << "Buffer size: " << buffer_size << sql_endl;
    if (flags & kOrdered) log << "Ordered" << sql_endl;
    if (flags & kString) log << "String: \"" << (hint_string ? *hint_string : std::string()) << "\"" << sql_endl;
    if (flags & kRowMode) log << (row_mode_first != 0 ? "Row mode: first" : "Row mode: all") << sql_endl;
    if (flags & kNoHints) log << "No hints hint" << sql_endl;
    log << sql_unindent << ")" << sql_endl;
}

}  // namespace tarv
