/*
 * Formats the compiler's messages, writes them to a stream and an optional error document, and
 * keeps the totals that decide the exit status. Warnings, errors and fatal errors all pass through
 * compile_message, which adds the current position, macro and context. Ordinary and SQL errors
 * then go to count_error, which may silence later warnings or end the compilation by throwing.
 * compile_summary belongs at the end, after any such exception has been caught.
 */
#include "compiler/diagnostics.h"

#include <cstdarg>

#include "env/files/paths.h"
#include "platform/result.h"

namespace tarv::compiler {
namespace {

// Below the lowest Warning level, so an error in the document cannot be taken for a warning.
constexpr int kErrorLevel = 0;

const char* plural(uint32_t count, const char* ending) {
    return count == 1 ? "" : ending;
}

}  // namespace

Diagnostics::Diagnostics(const CompileOptions& options, std::FILE* out, ErrorDocument* document)
    : out_(out),
      document_(document),
      suppressed_(options.suppressed_warnings()),
      warns_after_errors_(options.warns_after_errors) {}

void Diagnostics::compile_warning(Warning level, const char* format, ...) {
    // Warnings dropped for their file are not counted, while those suppressed by level appear in
    // the summary.
    if (position_.file && !position_.file->warns) return;
    if (is_suppressed(level)) {
        ++totals_.suppressed_warnings;
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    std::string text = vformatted(format, arguments);
    va_end(arguments);
    ++totals_.warnings;
    compile_message(static_cast<int>(level), level == Warning::kFutureError ? "Future error" : "Warning",
                    std::move(text));
}

void Diagnostics::compile_error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = vformatted(format, arguments);
    va_end(arguments);
    compile_message(kErrorLevel, "Error", std::move(text));
    // Counting comes after the message, since it may throw and the last error must still be shown.
    count_error(illegal_lookahead_);
}

void Diagnostics::compile_sql_error(int line, std::string_view text) {
    const ReportAt at(*this, {position_.file, static_cast<uint16_t>(position_.line + (line > 0 ? line - 1 : 0))});
    compile_message(kErrorLevel, "Error SQL", std::string(text));
    count_error(false);
}

void Diagnostics::compile_fatal(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = vformatted(format, arguments);
    va_end(arguments);
    compile_message(kErrorLevel, "Fatal Error", std::move(text));
    // Counted directly, as the throw below makes the limit in count_error irrelevant.
    ++totals_.errors;
    throw CompilationEnded{};
}

void Diagnostics::parse_error(const std::string& token_text, bool in_open_block) {
    if (in_open_block) return compile_error("END-OF-PROGRAM at illegal level.");
    compile_error("'%s' not expected.", token_text.c_str());
}

void Diagnostics::system_error(std::string_view name) {
    // The error is fetched before any other call can change errno.
    const std::string reason = platform::Error::last().text();
    std::fprintf(out_, "%s: %s\n", std::string(name).c_str(), reason.c_str());
}

void Diagnostics::abandon(std::string_view line) {
    std::fprintf(out_, "%s\n", std::string(line).c_str());
    // Makes has_errors true although no error was counted, and keeps compile_summary from printing
    // totals.
    abandoned_ = true;
    throw CompilationEnded{};
}

void Diagnostics::compile_summary() {
    if (document_) document_->xmlErrorSummary(totals_);
    // Binds by position, so this order must match the fields of MessageTotals.
    const auto [errors, warnings, suppressed, too_many] = totals_;
    if (too_many) std::fputs("-------- Too many errors, good bye.\n", out_);
    if (abandoned_ || (errors == 0 && warnings == 0 && suppressed == 0)) return;

    std::fputc('\n', out_);
    // The ending is padded to two characters, so "warning" and "warnings" leave the next word in
    // the same column.
    if (warnings > 0) std::fprintf(out_, "%3u warning%-2s reported.\n", warnings, plural(warnings, "s"));
    if (suppressed > 0) {
        std::fprintf(out_, "%3u warning%-2s suppressed%s.\n", suppressed, plural(suppressed, "s"),
                     errors > 0 ? " due to errors" : "");
    }
    if (errors > 0) std::fprintf(out_, "%3u ERROR%-2s   REPORTED.\n\n", errors, plural(errors, "S"));
}

SourceFile& Diagnostics::source_file(std::string_view path) {
    // A path seen before gets its existing record back, with its warns flag as it was left.
    return files_.try_emplace(std::string(path), SourceFile{std::string(path)}).first->second;
}

void Diagnostics::compile_message(int level, const char* title, std::string text) {
    if (!macro_.empty()) text += " (While expanding macro '" + macro_ + "')";
    if (context_) text += " (context: " + *context_ + ")";
    std::string file(al_base_name(position_.path()));
    if (position_.line != 0) {
        std::fprintf(out_, "%s(%4d): %s: %s\n", file.c_str(), position_.line, title, text.c_str());
    } else {
        std::fprintf(out_, "%s: %s: %s\n", file.c_str(), title, text.c_str());
    }
    // Comes last, because it moves the file name and text that the lines above still print.
    if (document_) document_->xmlErrorAdd({level, std::move(file), position_.line, std::move(text)});
}

void Diagnostics::count_error(bool is_last) {
    // After the first error, further warnings are suppressed unless -WA was given. The summary
    // then says "due to errors".
    if (!warns_after_errors_) suppressed_ = kAllLevels;
    // Error 60 still returns, and error 61 throws. An illegal look-ahead throws at once, and is
    // marked as too many errors as well.
    if (++totals_.errors <= kMaxErrors && !is_last) return;
    totals_.too_many_errors = true;
    throw CompilationEnded{};
}

}  // namespace tarv::compiler
