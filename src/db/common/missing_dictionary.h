#pragma once

#include <cstddef>
#include <vector>

#include "db/common/names.h"

namespace tarv {

/// A dictionary that the driver needs before it can serve a request, which it answers with E_QDM_NO_DD.
struct dd_missing_entry {
    TableName table;  // a capital asks for the new version
    Compnr compnr = 0;
    bool operator==(const dd_missing_entry&) const = default;
};
using MissingDictionaries = std::vector<dd_missing_entry>;
inline constexpr size_t kMaxMissingDictionaries = 257;

}  // namespace tarv
