#pragma once

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

namespace tarv {

/// Writes a program's usage text on the stream that it is given.
using UsagePrinter = std::function<void(std::FILE*)>;

/// When the first argument after the program's name is "--help", writes the usage on standard output and ends the
/// program with status 0. Every program answers "--help" so: through this, or through an option reader given its usage.
void answer_help(std::span<char* const> arguments, const UsagePrinter& usage);

/// A command line of single-letter options, as in `-dw -l name -Ifile`, and how far it has been read.
struct ShortOptions {
    std::span<char* const> arguments;  // beginning with the program's name
    std::string_view letters;          // a ':' follows each one that takes a value
    bool report_errors = true;         // on standard error
    UsagePrinter usage;                // when set, "--help" is answered with it

    size_t index = 1;        // of the next argument; a caller may advance it
    size_t offset = 1;       // of the next letter in that argument
    char letter = 0;         // the last one read, even if it was wrong
    std::string_view value;  // of the last option that took one
    std::string_view word;   // a long option ("--name"), which is refused whole; `letter` is then '-'

    /// The option last read as a message names it: the letter, or the long option.
    std::string_view named() const { return word.empty() ? std::string_view(&letter, 1) : word; }
};

inline constexpr int kEndOfOptions = -1;
inline constexpr int kBadOption = '?';

/// The next option's letter. `kBadOption` for an unknown one, a long one or a missing value; `kEndOfOptions` at an
/// argument that is no option, and after "--".
int al_getopt(ShortOptions& options);

/// A command line read argument by argument, and an argument of options letter by letter, for the programs whose
/// options do not follow `al_getopt`: words among the letters (`-qo`), values that may be attached or may follow, and
/// numbers that an option may end with (`-W2`). The caller decides what each argument and letter means.
class OptionCursor {
public:
    /// `arguments` begins with the program's name, which is not read.
    explicit OptionCursor(std::span<char* const> arguments) : arguments_(arguments.subspan(1)) {}

    /// The next argument, whole; none at the end.
    std::optional<std::string_view> next_argument() {
        if (arguments_.empty()) return std::nullopt;
        return std::exchange(arguments_, arguments_.subspan(1)).front();
    }

    /// Reads `letters` next, as the options of one argument.
    void enter(std::string_view letters) { letters_ = letters; }

    /// Whether letters of the current argument are left.
    bool has_letters() const { return !letters_.empty(); }

    /// The next letter; 0 when none is left.
    char peek() const { return letters_.empty() ? '\0' : letters_.front(); }

    char next_letter() {
        const char letter = peek();
        if (has_letters()) letters_.remove_prefix(1);
        return letter;
    }

    /// Passes over `word` when the letters left begin with it.
    bool skip(std::string_view word) {
        if (!letters_.starts_with(word)) return false;
        letters_.remove_prefix(word.size());
        return true;
    }

    /// The letters left of the argument, or else the next argument; none at the end.
    std::optional<std::string_view> value() { return letters_.empty() ? next_argument() : std::exchange(letters_, {}); }

    /// Reads the decimal number that the letters left begin with into `number`, as `std::from_chars` does: where
    /// none stands there, nothing is read and `number` is kept.
    template <class Integer>
    std::errc take_number(Integer& number) {
        const auto parsed = std::from_chars(letters_.data(), letters_.data() + letters_.size(), number);
        letters_ = {parsed.ptr, static_cast<size_t>(letters_.data() + letters_.size() - parsed.ptr)};
        return parsed.ec;
    }

private:
    std::span<char* const> arguments_;
    std::string_view letters_;  // what is left of the current argument
};

}  // namespace tarv
