#pragma once

// The files lib/textinf/<name>0<language>: lines of a key and a quoted text.

#include <functional>
#include <string>
#include <string_view>

namespace tarv {

/// Hands each entry to `take` until that answers other than 0, which is then the result. -1 without a file.
int load_text_info(std::string_view name, char language,
                   const std::function<int(std::string_view key, const std::string& text)>& take);

void print_text_info(std::string_view name, char language);

}  // namespace tarv
