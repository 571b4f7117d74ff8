#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The command lines of the generators: "-pacc VALUE" and "-set NAME=VALUE" by their names, and otherwise words of
// option letters, where a letter that takes a value takes the rest of its word or else the next word.

namespace tarv {

/// Where the walk stands inside one word of letters.
class GeneratorOptionWord {
public:
    GeneratorOptionWord(const std::vector<std::string>& arguments, size_t& index, size_t& at)
        : arguments_(arguments), index_(index), at_(at) {}

    const std::string& text() const { return arguments_[index_]; }
    /// The position of the current letter in `text()`.
    size_t position() const { return at_; }
    /// Passes over `count` more letters of the word.
    void skip(size_t count) { at_ += count; }
    /// The rest of the word after the current letter, or else the next word; nothing at the end of the line. Either
    /// way the word's letters are used up.
    std::optional<std::string> value();
    /// The option as a message names it: `letter`, or the whole word of a long option ("--name").
    std::string named(char letter) const {
        return at_ == 1 && text().starts_with("--") ? text() : std::string(1, letter);
    }

private:
    const std::vector<std::string>& arguments_;
    size_t& index_;
    size_t& at_;
};

struct GeneratorOptionHandlers {
    /// A word that does not start with '-'; false ends the options there.
    std::function<bool(const std::string& word)> plain;
    /// The value of "-pacc".
    std::function<void(const std::string& value)> package_combination;
    /// One option letter.
    std::function<std::optional<int>(char letter, GeneratorOptionWord& word)> letter;
};

/// Walks `arguments` (the program's name first); "-set NAME=VALUE" is applied at once. A handler's status ends the
/// walk and is returned.
std::optional<int> walk_generator_options(const std::vector<std::string>& arguments,
                                          const GeneratorOptionHandlers& handlers);

}  // namespace tarv
