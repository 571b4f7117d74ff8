// The lines of table and domain files. The first character of a line is its tag. An attribute line, ":KEYS value",
// belongs to the last line with another tag.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

struct SourceLine {
    static constexpr char kAttributeTag = ':';

    std::string_view text;  // never empty
    int number = 0;

    char tag() const { return text.front(); }
    bool is_attribute() const { return tag() == kAttributeTag; }
    /// Whether the key begins like `pattern`, in which a point stands for any character.
    bool key_is(std::string_view pattern) const;
    std::string_view value() const;
    /// The value's first character, or NUL.
    char letter() const;
    /// The number that the value begins with, or 0.
    int32_t integer() const;
    /// The names in the value's slots of 17 characters.
    std::vector<std::string_view> names() const;
};

/// A tagged line with its attribute lines.
struct SourceEntry {
    SourceLine line;
    std::span<const SourceLine> attributes;
};

/// The text of a file, which must outlive it, and a position in it. Empty lines are passed over.
class SourceFile {
public:
    SourceFile(std::string name, std::string_view text);

    bool at(char tag) const { return next_ < lines_.size() && lines_[next_].tag() == tag; }
    /// Takes the next `count` lines, or as many as there are.
    std::span<const SourceLine> take_lines(size_t count);
    std::span<const SourceLine> take_attributes();
    /// Takes entries for as long as they have this tag.
    std::vector<SourceEntry> take_section(char tag);
    /// Warns when what is left of the file has a line with one of `tags`, which will thus never be read.
    void warn_of_unread(std::string_view tags) const;

    /// `reason`, and then the file and the line that it is about.
    std::string describe(int line, std::string_view reason) const;

private:
    std::string name_;
    std::vector<SourceLine> lines_;
    size_t next_ = 0;
};

/// The decimal number that `text` begins with after white space, or 0.
int32_t leading_decimal(std::string_view text);

}  // namespace tarv
