#pragma once

#include <string>
#include <string_view>

#include "util/strings.h"

namespace tarv::profiler {

/// A page of a profile, made in memory and written at once.
class HtmlPage {
public:
    [[gnu::format(printf, 2, 3)]] void printf(const char* format, ...);
    /// Consistency output, only at trace level 5 or more.
    [[gnu::format(printf, 2, 3)]] void debug(const char* format, ...);
    void append(std::string_view text) { text_.append(text); }

    const std::string& text() const { return text_; }
    /// False when the file cannot be written.
    bool write_to(const std::string& path) const;

private:
    std::string text_;
};

/// The style sheet of every page's head.
extern const char kStyleSheet[];

/// Where a user may have put what the page shows.
std::string html(std::string_view text);

}  // namespace tarv::profiler
