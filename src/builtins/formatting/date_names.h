#pragma once

#include <string>
#include <vector>

namespace tarv::builtins {

/// Days begin with Sunday.
struct DateNames {
    char language = '\0';
    std::vector<std::string> days, day_abbreviations, months, month_abbreviations;
};

/// The dictionary's names, or the English ones where it has none. Valid until another language is asked for.
const DateNames& sprintf_load_date_names(char language);

}  // namespace tarv::builtins
