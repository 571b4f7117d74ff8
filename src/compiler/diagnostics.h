#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "compiler/error_document.h"
#include "compiler/options.h"
#include "util/strings.h"

namespace tarv::compiler {

/// Thrown when a compilation cannot go on; the reason has been reported. The driver catches it, and ends the run as it
/// ends any other.
struct CompilationEnded {};

/// The levels by which -w and -W choose warnings.
enum class Warning {
    kUnusedName = 1,
    kUnusedFunction = 2,
    kIgnoredResult = 3,
    kLongDivision = 4,
    kNotReached = 5,
    kDoubleComparison = 6,
    kExternalByReference = 9,
    kFixedMismatch = 10,
    kTracingCompiler = 11,
    kExternalAdded = 12,
    kNoStandardLibrary = 13,
    kPragma = 15,
    kMissingSelectdo = 16,
    kMacroRedefined = 18,
    kDllFunctionIgnored = 19,
    kArgumentPassing = 20,
    kBooleanMacro = 25,
    kIllegalBooleanMacro = 26,
    kBooleanToNumeric = 27,
    kNumericToBoolean = 28,
    kFutureError = 29,
};

struct SourceFile {
    std::string path;
    bool warns = true;  // "#pragma nowarnings" clears it
};

struct SourcePosition {
    SourceFile* file = nullptr;
    uint16_t line = 0;  // wraps; 0 is not shown

    /// Empty when there is no file.
    const char* path() const { return file ? file->path.c_str() : ""; }
};

/// Reports and counts the messages of one compilation, and keeps the position in the source that they name.
class Diagnostics {
public:
    static constexpr uint32_t kMaxErrors = 60;

    /// Messages go to `out`, and also to `document` if there is one. Both must outlive this.
    explicit Diagnostics(const CompileOptions& options = {}, std::FILE* out = stderr,
                         ErrorDocument* document = nullptr);
    Diagnostics(const Diagnostics&) = delete;
    Diagnostics& operator=(const Diagnostics&) = delete;

    [[gnu::format(printf, 3, 4)]] void compile_warning(Warning level, const char* format, ...);

    /// Throws CompilationEnded after more than kMaxErrors, and when the look-ahead is an illegal character.
    [[gnu::format(printf, 2, 3)]] void compile_error(const char* format, ...);

    /// `line` counts from 1 at the current line, where the statement begins; 0 when it is not known.
    void compile_sql_error(int line, std::string_view text);

    [[noreturn, gnu::format(printf, 2, 3)]] void compile_fatal(const char* format, ...);

    /// A syntax error at a token. `in_open_block`: the source ended inside blocks, which have been reported.
    void parse_error(const std::string& token_text, bool in_open_block);

    /// Writes a line that is no message, and is not counted.
    void note(const std::string& line) { std::fprintf(out_, "%s\n", line.c_str()); }

    /// Writes "name: " and the text of errno, as the system words it.
    void system_error(std::string_view name);

    /// Ends the compilation as failed, with this line and no totals.
    [[noreturn]] void abandon(std::string_view line);

    /// Writes the totals, at the end of the run.
    void compile_summary();

    const MessageTotals& totals() const { return totals_; }
    bool has_errors() const { return totals_.errors > 0 || abandoned_; }
    int exit_status() const { return has_errors() ? 1 : 0; }
    bool is_suppressed(Warning level) const { return (suppressed_ & level_bit(static_cast<int>(level))) != 0; }

    /// The one record of this path, which lives as long as this.
    SourceFile& source_file(std::string_view path);

    /// Where the scanner is. See also ReportAt.
    SourcePosition& position() { return position_; }
    const SourcePosition& position() const { return position_; }

    /// The macro whose expansion is being read; empty for none.
    void set_macro(std::string_view name) { macro_ = name; }
    /// The text of "#context_on"; nothing after "#context_off".
    void set_context(std::optional<std::string> context) { context_ = std::move(context); }
    void set_illegal_lookahead(bool illegal) { illegal_lookahead_ = illegal; }

private:
    void compile_message(int level, const char* title, std::string text);
    void count_error(bool is_last);

    std::FILE* out_;
    ErrorDocument* document_;
    LevelMask suppressed_;
    bool warns_after_errors_;
    MessageTotals totals_;
    bool abandoned_ = false;

    StringMap<SourceFile> files_;
    SourcePosition position_;
    std::string macro_;
    std::optional<std::string> context_;
    bool illegal_lookahead_ = false;
};

/// Makes messages name another position for the length of a scope.
class ReportAt {
public:
    ReportAt(Diagnostics& diagnostics, SourcePosition position)
        : diagnostics_(diagnostics), saved_(std::exchange(diagnostics.position(), position)) {}
    ReportAt(const ReportAt&) = delete;
    ReportAt& operator=(const ReportAt&) = delete;
    ~ReportAt() { diagnostics_.position() = saved_; }

private:
    Diagnostics& diagnostics_;
    SourcePosition saved_;
};

}  // namespace tarv::compiler
