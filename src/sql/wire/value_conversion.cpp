#include <algorithm>
#include <string>

#include "sql/base/exceptions.h"
#include "sql/wire/value_store.h"
#include "text/cirvant.h"

namespace tarv {

namespace {

[[noreturn]] void conversion_failed(int32_t code) {
    std::string message = "Conversion to TSS failed";
    switch (code) {
        case kReplacementUsed: message += "; Replacement character used"; break;
        case kBufferOverflow: message += "; Buffer overflow"; break;
        case kIllegalSequence: message += "; Illegal sequence"; break;
        default: break;
    }
    throw SQLException("22001", 205, std::move(message));
}

}  // namespace

void SQLValueStore::NativeToTSS(const char* text, int32_t length, int32_t maximum) {
    SwitchTo(QUARL_STRING);
    null_ = false;
    const auto capacity = static_cast<uint32_t>(4 * int64_t{length});
    if (capacity >= allocated_) {
        buffer_ = std::make_unique<char[]>(capacity + 1);
        allocated_ = capacity + 1;
    }
    ConversionControl control{.source_length = length,
                              .max_characters = kNoLimit,
                              .capacity = static_cast<int32_t>(capacity),
                              .options = kConvertHostOrder};
    int32_t written = CirvantNativeToTss(text, buffer_.get(), &control);
    if (written < 0) conversion_failed(written);
    if (written > maximum) {
        for (int32_t i = std::max(maximum, 0); i < written; ++i)
            if (buffer_[static_cast<uint32_t>(i)] != ' ') conversion_failed(kBufferOverflow);
        written = std::max(maximum, 0);
    }
    buffer_[static_cast<uint32_t>(written)] = '\0';
    length_ = written;
}

int32_t SQLValueStore::UTF16ToTSS(const char* text, ConversionControl& control) {
    SwitchTo(QUARL_STRING);
    null_ = false;
    const auto capacity = static_cast<uint32_t>(std::max(control.capacity, 0));
    if (capacity >= allocated_) {
        buffer_ = std::make_unique<char[]>(capacity + 1);
        allocated_ = capacity + 1;
    }
    int32_t written = CirvantUtf16BytesToTss(text, buffer_.get(), &control);
    if (written < 0) conversion_failed(written);
    length_ = written;
    buffer_[static_cast<uint32_t>(written)] = '\0';
    return written;
}

int32_t SQLValueStore::UTF16ToTSS(const char* text, int32_t byte_count) {
    ConversionControl control{.source_length = byte_count,
                              .max_characters = kNoLimit,
                              .capacity = static_cast<int32_t>(2 * int64_t{byte_count}),
                              .options = kConvertStopAtNul};
    return UTF16ToTSS(text, control);
}

}  // namespace tarv
