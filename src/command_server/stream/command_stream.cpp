#include "command_server/stream/command_stream.h"

#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "command_server/stream/trace.h"
#include "env/settings/variables.h"
#include "platform/file.h"
#include "sql/base/exceptions.h"
#include "text/cirvant.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr int32_t kUtf16Options = kConvertStopAtNul | kConvertLittleEndian;
constexpr uint32_t kCapturePermissions = 0600;

template <class Unsigned>
std::string big_endian(Unsigned value) {
    std::string bytes(sizeof value, '\0');
    for (size_t i = 0; i < sizeof value; ++i)
        bytes[sizeof value - 1 - i] = static_cast<char>(static_cast<uint8_t>(value >> (8 * i)));
    return bytes;
}

template <class Unsigned>
Unsigned from_big_endian(const char* bytes) {
    Unsigned value = 0;
    for (size_t i = 0; i < sizeof(Unsigned); ++i)
        value = static_cast<Unsigned>(value << 8 | static_cast<uint8_t>(bytes[i]));
    return value;
}

[[noreturn]] void protocol_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void protocol_error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    char text[200];
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    hollin_trace("Protocol error: %s\n", text);
    throw Application::ApiException(text);
}

std::string shown(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 32 && byte <= 126 ? formatted("'%c'", c) : formatted("0x%02x", byte);
}

}  // namespace

std::string hollin_utf16_to_tss(std::string_view utf16, int32_t* characters) {
    if (characters != nullptr) *characters = 0;
    if (utf16.empty()) return {};
    const size_t units = utf16.size() / 2;
    std::string text(4 * units + 1, '\0');
    ConversionControl control{.source_length = static_cast<int32_t>(utf16.size()),
                              .capacity = static_cast<int32_t>(4 * units),
                              .options = kUtf16Options};
    const QuietConversions quiet;
    const int32_t written = CirvantUtf16BytesToTss(utf16.data(), text.data(), &control);
    if (written < 0) {
        hollin_trace("Conversion from utf16 to TSS failed, ret = %d\n", written);
        throw SQLException("22000", kHollinConversionFailure, "Conversion from utf16 to TSS failed");
    }
    text.resize(static_cast<size_t>(control.written));
    if (characters != nullptr) *characters = control.characters;
    return text;
}

std::string hollin_tss_to_utf16(std::string_view text) {
    if (text.empty()) return {};
    std::string utf16(2 * text.size(), '\0');
    ConversionControl control{.source_length = static_cast<int32_t>(text.size()),
                              .capacity = static_cast<int32_t>(utf16.size()),
                              .options = kUtf16Options};
    const QuietConversions quiet;
    const int32_t written = CirvantTssToUtf16Bytes(text.data(), utf16.data(), &control);
    if (written < 0)
        throw SQLException("22000", kHollinConversionFailure,
                           formatted("Conversion from TSS to utf16 failed, ret = %d", written));
    utf16.resize(static_cast<size_t>(control.written) & ~size_t{1});
    return utf16;
}

void CaptureFile::decide() {
    decided_ = true;
    const std::optional<std::string> path = process_variable(variable_);
    if (!path || path->empty()) return;
    platform::Result<platform::Descriptor> file = platform::open_file(
        *path,
        {.access = platform::Access::kWrite, .create = true, .truncate = true, .permissions = kCapturePermissions});
    if (!file) {
        std::fprintf(stderr, "Error: Cannot open file '%s' (errno=%d)\n", path->c_str(), file.error().number);
        return;
    }
    // A file that was there keeps its mode unless it is set; one that others may read gets no copy. A device, such
    // as /dev/null, is left as it is.
    const platform::Result<platform::FileStatus> status = platform::file_status(file->number());
    if (status && status->is_regular()) {
        if (const platform::Status set = platform::set_permissions(file->number(), kCapturePermissions); !set) {
            std::fprintf(stderr, "Error: Cannot open file '%s' (errno=%d)\n", path->c_str(), set.error().number);
            return;
        }
    }
    file_ = std::move(*file);
}

void CaptureFile::copy(std::string_view bytes) {
    if (bytes.empty()) return;
    if (!decided_) decide();
    if (file_.number() < 0) return;
    (void)platform::write_all(file_.number(), bytes);
}

// Reading.

void CommandReader::hollin_read_bytes(char* buffer, size_t count) {
    if (count == 0) return;
    const size_t got = std::fread(buffer, 1, count, input_);
    if (got < count) {
        const int error = errno;
        hollin_trace("fread: feof = %d, ferror = %d, errno = %d\n", std::feof(input_), std::ferror(input_), error);
        if (!quiet_) capture_.copy({buffer, got});
        if (std::feof(input_)) throw Application::IOExceptionEOF("end of input");
        throw Application::IOException("read failed");
    }
    if (!quiet_) capture_.copy({buffer, count});
}

char CommandReader::read_byte() {
    char c = 0;
    hollin_read_bytes(&c, 1);
    if (!quiet_) hollin_trace(" <c:'%c' ", c);
    return c;
}

void CommandReader::expect(char expected) {
    const char got = read_byte();
    if (got != expected) protocol_error("expected '%c', got %s", expected, shown(got).c_str());
}

int32_t CommandReader::read_integer_value() {
    char tag = 0;
    hollin_read_bytes(&tag, 1);
    if (tag != 'i') protocol_error("expected an integer item, got the tag %s", shown(tag).c_str());
    char bytes[4];
    hollin_read_bytes(bytes, sizeof bytes);
    return static_cast<int32_t>(from_big_endian<uint32_t>(bytes));
}

int32_t CommandReader::read_integer() {
    const int32_t value = read_integer_value();
    if (!quiet_) hollin_trace(" <i:%d ", value);
    return value;
}

std::optional<int32_t> CommandReader::read_optional_integer() {
    const char marker = read_byte();
    if (marker == '-') return std::nullopt;
    if (marker != '+') protocol_error("expected '-' or '+', got %s", shown(marker).c_str());
    return read_integer();
}

std::string CommandReader::read_utf16() {
    char tag = 0;
    hollin_read_bytes(&tag, 1);
    if (tag != 's') protocol_error("expected a string item, got the tag %s", shown(tag).c_str());
    const int32_t units = read_integer_value();
    if (units < 0 || units > kMaxStringUnits)
        protocol_error("a string item of %d units; at most %d are allowed", units, kMaxStringUnits);
    std::string utf16(2 * static_cast<size_t>(units), '\0');
    hollin_read_bytes(utf16.data(), utf16.size());
    return utf16;
}

std::string CommandReader::hollin_read_string(int32_t* characters) {
    const std::string utf16 = read_utf16();
    if (!quiet_ && hollin_tracing()) {
        hollin_trace(" <s'");
        hollin_trace_bytes(utf16);
        hollin_trace("' ");
    }
    return hollin_utf16_to_tss(utf16, characters);
}

std::optional<std::string> CommandReader::hollin_read_optional_string() {
    const char marker = read_byte();
    if (marker == '-') return std::nullopt;
    if (marker != '+') protocol_error("expected '-' or '+', got %s", shown(marker).c_str());
    return hollin_read_string();
}

std::string CommandReader::read_secret_string(std::string (*mask)(std::string_view text)) {
    quiet_ = true;
    std::string utf16;
    try {
        utf16 = read_utf16();
    } catch (...) {
        quiet_ = false;
        throw;
    }
    quiet_ = false;
    std::optional<std::string> text;
    std::optional<SQLException> failure;
    try {
        text = hollin_utf16_to_tss(utf16);
    } catch (const SQLException& exception) {
        failure = exception;
    }
    // What the copy and the trace get is the item with the secrets replaced, itself a valid item.
    std::string masked_utf16;
    try {
        masked_utf16 = hollin_tss_to_utf16(text ? mask(*text) : "********");
    } catch (const SQLException&) {
        masked_utf16 = hollin_tss_to_utf16("********");
    }
    capture_.copy("si" + big_endian(static_cast<uint32_t>(masked_utf16.size() / 2)) + masked_utf16);
    if (hollin_tracing()) {
        hollin_trace(" <s'");
        hollin_trace_bytes(masked_utf16);
        hollin_trace("' ");
    }
    if (failure) throw *failure;
    return std::move(*text);
}

// Writing.

void Output::write_direct(std::string_view bytes) {
    if (bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        std::fprintf(stderr, "fwrite: feof = %d, ferror = %d\n", std::feof(file_), std::ferror(file_));
        throw Application::IOException("write failed");
    }
    capture_.copy(bytes);
}

void Output::hollin_write_bytes(std::string_view bytes) {
    if (buffering_) {
        buffer_.append(bytes);
    } else {
        write_direct(bytes);
    }
}

void Output::write_char(char c) {
    hollin_trace(" >c:'%c' ", c);
    hollin_write_bytes({&c, 1});
}

void Output::write_integer(int32_t value) {
    hollin_trace(" >i:%d ", value);
    hollin_write_bytes("i" + big_endian(static_cast<uint32_t>(value)));
}

void Output::write_long(int64_t value) {
    hollin_trace(" >l:%lld ", static_cast<long long>(value));
    hollin_write_bytes("l" + big_endian(static_cast<uint64_t>(value)));
}

void Output::write_real(double value) {
    const std::string item = "r" + big_endian(std::bit_cast<uint64_t>(value));
    if (hollin_tracing()) {
        hollin_trace(" >");
        hollin_trace_bytes(item);
        hollin_trace(" ");
    }
    hollin_write_bytes(item);
}

void Output::write_boolean(bool value) {
    hollin_trace(" >b:%c ", value ? 't' : 'f');
    hollin_write_bytes(value ? "bt" : "bf");
}

void Output::hollin_write_string(std::string_view text) {
    const std::string utf16 = hollin_tss_to_utf16(text);
    if (hollin_tracing()) {
        hollin_trace(" >s'");
        hollin_trace_bytes(utf16);
        hollin_trace("' ");
    }
    hollin_write_bytes("si" + big_endian(static_cast<uint32_t>(utf16.size() / 2)) + utf16);
}

void Output::write_raw(std::string_view bytes) {
    if (hollin_tracing()) {
        hollin_trace(" >w'");
        hollin_trace_bytes(bytes);
        hollin_trace("' ");
    }
    hollin_write_bytes(bytes);
}

void Output::hollin_write_error(std::string_view state, int32_t code, std::string_view text) {
    const std::string message = !text.empty() || code == 0 ? std::string(text) : sql_database_error_text(code);
    const std::string sql_state(state.substr(0, 5));
    hollin_trace("State=%s VendorCode=%d MessageText='%s'\n", sql_state.c_str(), code, message.c_str());
    write_char('?');
    hollin_write_string(message);
    hollin_write_string(sql_state);
    write_integer(code);
}

void Output::discard_row() {
    buffer_.clear();
    buffering_ = false;
}

void Output::hollin_flush_rows() {
    buffering_ = false;
    const std::string rows = std::move(buffer_);
    buffer_.clear();
    write_direct(rows);
}

void Output::hollin_flush() {
    hollin_flush_rows();
    if (std::fflush(file_) != 0) {
        std::fprintf(stderr, "fflush: feof = %d, ferror = %d\n", std::feof(file_), std::ferror(file_));
        throw Application::IOException("flush failed");
    }
}

}  // namespace tarv
