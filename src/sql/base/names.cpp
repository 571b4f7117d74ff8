#include "sql/base/names.h"

#include <array>
#include <utility>

#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"

namespace tarv {

namespace {

using NamedCode = std::pair<int32_t, std::string_view>;

constexpr std::array kTypeNames{
    NamedCode{1, "INTEGER"},
    NamedCode{2, "STRING"},
    NamedCode{4, "REAL"},
    NamedCode{8, "DATE"},
    NamedCode{16, "TIMESTAMP"},
    NamedCode{32, "INTERVAL DAYS"},
    NamedCode{64, "INTERVAL SECONDS"},
    NamedCode{256, "RAW"},
    NamedCode{512, "ML STRING"},
    NamedCode{1024, "BLOB"},
};

template <size_t N>
const std::string_view* find_name(const std::array<NamedCode, N>& names, int32_t code) {
    for (const auto& [number, name] : names)
        if (number == code) return &name;
    return nullptr;
}

template <size_t N>
std::string_view indexed_name(const std::array<std::string_view, N>& names, int32_t code, std::string_view other) {
    return code >= 0 && static_cast<size_t>(code) < N ? names[static_cast<size_t>(code)] : other;
}

constexpr std::array<std::string_view, 4> kJoinTypeNames{"INNER JOIN", "LEFT OUTER JOIN", "RIGHT OUTER JOIN",
                                                         "FULL OUTER JOIN"};
constexpr std::array<std::string_view, 3> kTrimSpecNames{"LEADING", "TRAILING", "BOTH"};
constexpr std::array<std::string_view, 6> kFieldNames{"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};

}  // namespace

std::string_view sql_type_name(int32_t type) {
    if (const auto* name = find_name(kTypeNames, type)) return *name;
    sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", type);
}

std::string_view sql_join_type_name(int32_t join_type) {
    if (join_type >= 0 && join_type < 4) return kJoinTypeNames[static_cast<size_t>(join_type)];
    sql_internal_error(__FILE__, __LINE__, "Unexpected JoinType %d", join_type);
}

std::string_view sql_trim_spec_name(int32_t trim_spec) {
    if (trim_spec >= 0 && trim_spec < 3) return kTrimSpecNames[static_cast<size_t>(trim_spec)];
    sql_internal_error(__FILE__, __LINE__, "Unknown trim spec %d", trim_spec);
}

std::string_view sql_datetime_field_name(int32_t field) {
    return indexed_name(kFieldNames, field, "<?>");
}

std::string_view sql_truth_value_name(int32_t value) {
    switch (value) {
        case kTruthFalse: return "FALSE";
        case kTruthTrue: return "TRUE";
        case kTruthUnknown: return "UNKNOWN";
        default: return "<?>";
    }
}

}  // namespace tarv
