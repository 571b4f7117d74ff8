/*
 * Turns the program's messages into boxes or log lines and converts their text between UTF-16 and
 * UTF-8. MessageSink::report makes the choice: with boxes it fills in the box wording, otherwise
 * it uses the log wording or, where that is null, the box wording through LogWideText. Log formats
 * are expanded here and not by printf, because their arguments are UTF-16.
 */
#include "print/messages.h"

#include <unicode/ustring.h>

#include <vector>

#include "env/log/log.h"
#include "text/cirvant.h"

namespace tarv::print {

std::string to_utf8(std::u16string_view text) {
    std::string out;
    int32_t length = 0;
    // The first pass has no destination and only measures. It leaves an overflow status, and ICU
    // calls return at once on a failure status, so the status is reset before the second pass.
    UErrorCode status = U_ZERO_ERROR;
    const auto* units = reinterpret_cast<const UChar*>(text.data());
    u_strToUTF8WithSub(nullptr, 0, &length, units, static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    out.resize(length);
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), length, &length, units, static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    return out;
}

std::u16string from_utf8(std::string_view text) {
    std::u16string out;
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    // Measured first and then converted, as in to_utf8; ill-formed bytes become U+FFFD instead of
    // failing the conversion.
    u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    out.resize(length);
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), length, &length, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    return out;
}

// One pass over the pattern, so inserted text is not expanded again: "Printer '%1'" with the name
// "a%2" gives "Printer 'a%2'". A "%" before anything but 1 or 2 is copied.
std::u16string fill_in(std::u16string_view text, std::u16string_view first, std::u16string_view second) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 1 < text.size() && (text[i + 1] == u'1' || text[i + 1] == u'2')) {
            out += text[i + 1] == u'1' ? first : second;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {

/// A log format of at most two %s, filled with the texts; "%%" stands for "%".
std::string format_log(const char* format, std::u16string_view first, std::u16string_view second) {
    std::string out;
    int argument = 0;
    for (const char* p = format; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            // The first %s takes `first`; any later one takes `second`.
            out += to_utf8(argument++ == 0 ? first : second);
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace

Answer MessageSink::report(const Message& message, BoxKind kind, std::u16string_view first, std::u16string_view second,
                           std::u16string_view caption) {
    // Past this test boxes_ is not null, because silent() is also true without boxes.
    if (!silent()) return boxes_->show(fill_in(message.box, first, second), caption, kind);
    if (message.log != nullptr)
        log(message.log, first, second);
    else
        LogWideText(fill_in(message.box, first, second));
    return Answer::kOk;
}

void MessageSink::log(const char* format, std::u16string_view first, std::u16string_view second) {
    // The finished line is passed as an argument, so a "%" in a printer or file name is not read
    // as a format.
    log_mesg(kLogArea, 0, "%s", format_log(format, first, second).c_str());
}

void LogWideText(std::u16string_view text) {
    // A unit may need up to four bytes in the native code page (three in UTF-8, four with a surrogate pair).
    const std::u16string source(text);
    std::vector<char> buffer(source.size() * 4 + 1);
    // The capacity leaves out the last byte, which is kept for the terminator: 3 units give 13
    // bytes and a capacity of 12.
    ConversionControl control{.capacity = static_cast<int32_t>(buffer.size() - 1), .options = kConvertStopAtNul};
    const int32_t result = CirvantUtf16ToNative(source.c_str(), buffer.data(), &control);
    if (result == kReplacementUsed)
        log_mesg(kLogArea, 0, "%s: error in conversion of string, characters are not available in the current locale",
                 "GetDBCSString");
    // An illegal sequence logs an empty line and an overflow logs what fitted. Otherwise, also
    // after replacements, the text ends at the written count, clamped to the buffer.
    if (result == kIllegalSequence)
        buffer[0] = '\0';
    else if (result == kBufferOverflow)
        buffer[buffer.size() - 1] = '\0';
    else
        buffer[std::min<size_t>(std::max(control.written, 0), buffer.size() - 1)] = '\0';
    log_mesg(kLogArea, 0, "%s", buffer.data());
}

}  // namespace tarv::print
