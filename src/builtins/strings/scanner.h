#pragma once

#include <optional>
#include <string_view>

namespace tarv::builtins {

/// Splits a text into fields, as the format of string.scan describes them: "%d,%f;%s".
class FieldScanner {
public:
    FieldScanner(std::string_view text, std::string_view format, bool multibyte)
        : text_(text), format_(format), multibyte_(multibyte) {}

    /// Nothing when the format has ended, or the text has no more that fits it.
    std::optional<std::string_view> next();

private:
    void skip_literals();
    size_t field_length(char letter, char terminator) const;

    std::string_view text_;
    std::string_view format_;
    bool multibyte_;
};

}  // namespace tarv::builtins
