// The items of the command stream and their reader and writer.
//
// Every number is big-endian. An item begins with a one-byte tag: `i` and 4 bytes (integer), `l` and 8 bytes (long),
// `r` and 8 bytes (an IEEE double), `s`, an integer item n and 2·n bytes of UTF-16, little-endian (string), `b` and
// `t` or `f` (boolean), `-` (null). An optional item is `-`, or `+` and the item; a list is elements each introduced
// by `:`, and then `.`. Arguments are separated by `,`; a request ends with `;`.
//
// The reader checks every tag, separator and marker. What breaks the framing is a `ProtocolError`, after which the
// stream is out of step; input that ends is `IOExceptionEOF`; a string that does not convert is an `SQLException`
// ("22000", 205) thrown after its bytes were consumed, so that the stream stays in step.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/descriptor.h"

namespace tarv {

class SQLValueStore;

namespace Application {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
/// A request that breaks the protocol: serving ends.
class ApiException : public Exception {
public:
    using Exception::Exception;
};
class IOException : public Exception {
public:
    using Exception::Exception;
};
class IOExceptionEOF : public IOException {
public:
    using IOException::IOException;
};

}  // namespace Application

/// The most UTF-16 units that a string item may announce.
inline constexpr int32_t kMaxStringUnits = 1 << 24;

/// The command server's own codes of the error reply.
inline constexpr int32_t kHollinOutOfMemory = 501;
inline constexpr int32_t kHollinRejected = 514;
inline constexpr int32_t kHollinConnectionFailure = 522;
inline constexpr int32_t kHollinConversionFailure = 205;

/// Internal text to UTF-16 bytes and back; an `SQLException` ("22000", 205) when it does not convert. `characters`
/// receives the number of characters that the conversion reports.
std::string hollin_utf16_to_tss(std::string_view utf16, int32_t* characters = nullptr);
std::string hollin_tss_to_utf16(std::string_view text);

/// A copy of one direction of the stream, made when the variable names a file at the first transfer of any bytes.
/// The file is for its owner alone.
class CaptureFile {
public:
    explicit CaptureFile(const char* variable) : variable_(variable) {}

    void copy(std::string_view bytes);

private:
    void decide();

    const char* variable_;
    bool decided_ = false;
    platform::Descriptor file_;
};

/// Reads requests. `quiet` keeps what is read out of the trace and the capture, for items that hold secrets.
class CommandReader {
public:
    explicit CommandReader(std::FILE* input) : input_(input) {}

    void hollin_read_bytes(char* buffer, size_t count);
    char read_byte();
    /// Reads one byte that must be `expected`.
    void expect(char expected);
    int32_t read_integer();
    std::optional<int32_t> read_optional_integer();
    /// Internal text, owned by the caller; `characters` as hollin_utf16_to_tss gives it.
    std::string hollin_read_string(int32_t* characters = nullptr);
    std::optional<std::string> hollin_read_optional_string();
    /// A string whose text holds secrets: `mask` gives what the trace and the capture show in its place.
    std::string read_secret_string(std::string (*mask)(std::string_view text));

    std::FILE* file() const { return input_; }

private:
    int32_t read_integer_value();
    std::string read_utf16();

    std::FILE* input_;
    bool quiet_ = false;
    CaptureFile capture_{"HOLLIN_CAPTURE_INPUT"};
};

/// Writes replies. While a row is under way the bytes collect in memory, so that a row costs one write.
class Output {
public:
    explicit Output(std::FILE* file) : file_(file) {}

    std::FILE* file() const { return file_; }
    void set_file(std::FILE* file) { file_ = file; }

    void hollin_write_bytes(std::string_view bytes);
    void write_char(char c);
    void write_integer(int32_t value);
    void write_long(int64_t value);
    void write_real(double value);
    void write_boolean(bool value);
    /// A string item of internal text.
    void hollin_write_string(std::string_view text);
    /// The bytes of a `w` item, as they are.
    void write_raw(std::string_view bytes);
    /// The error reply; an empty text becomes the database text of the code.
    void hollin_write_error(std::string_view state, int32_t code, std::string_view text);

    void begin_row() { buffering_ = true; }
    /// Drops what the row has collected.
    void discard_row();
    bool buffering() const { return buffering_; }
    /// Ends buffering and writes what it collected.
    void hollin_flush_rows();
    /// The same, then flushes the file.
    void hollin_flush();

private:
    void write_direct(std::string_view bytes);

    std::FILE* file_;
    bool buffering_ = false;
    std::string buffer_;
    CaptureFile capture_{"HOLLIN_CAPTURE_OUTPUT"};
};

}  // namespace tarv
