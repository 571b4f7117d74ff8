#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarv {

/// Creates a new, empty file and returns its name; on failure logs, sets errno and returns nothing. Without a
/// directory it is the environment's temporary one. Three characters of `prefix` are used; `number` varies the name.
std::optional<std::string> creat_tmp_file(std::optional<std::string_view> directory = std::nullopt,
                                          std::string_view prefix = "tmp", int number = 0);

}  // namespace tarv
