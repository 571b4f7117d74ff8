#pragma once

#include <array>
#include <memory>
#include <vector>

#include "db/dictionary/table.h"
#include "vm/objects/instance.h"
#include "vm/process/process.h"

// A table's data access layer (DAL) is the library "o<table>", whose exported functions "<column>.<hook>" judge the
// table's fields. A descriptor is what one process knows of it.

namespace tarv::builtins {

enum DalHook {
    kCheck,
    kMakeValid,
    kSetDefaults,
    kIsNeverApplicable,
    kIsApplicable,
    kIsValid,
    kIsMandatory,
    kIsReadonly,
    kIsDerived,
    kUpdate,
    kDalHookCount,
};

/// The program reads and changes these marks in place.
struct dal_element {
    int32_t mode = 0;  // 0: unchanged
    int32_t check_derived = 0;
    int32_t initial = 0;
    int32_t never_applicable = 0;
};

struct dal_field {
    static constexpr int32_t kByCheckHook = 1;
    static constexpr int32_t kBySeparateHooks = 2;

    const qpd_column* column = nullptr;
    mir_symbol* symbol = nullptr;
    int32_t kind = kByCheckHook;
    std::vector<dal_element> elements;
    std::array<FunctionEntry*, kDalHookCount> hooks{};

    // Of an enumeration.
    int32_t enum_default = 0;
    std::vector<std::pair<int32_t, FunctionEntry*>> constant_hooks;
};

/// The variables that stand for a descriptor's `values`. The program keeps those that the runtime has no index for.
inline constexpr const char* kDalTableVariables[] = {
    "__dal_dll",
    "__dal_version",
    "__dal_key_count",
    "__dal_fld_count",
    "__dal_row_length",
    "__dal_mkv_count",
    "__dal_flags",
    "__dal_table_type",
    "__dal_cursor",
    "__dal_update_mode",
    "__dal_value_graph_id",
    "__dal_state_graph_id",
    "__dal_graph_itr_id",
    "__dal_query_id",
    "__dal_ue_dll",
    "__dal_tiv",
    "__dal_company",
    "__dal_tbl_hk_bef_opn",
    "__dal_tbl_hk_bef_sav",
    "__dal_tbl_hk_aft_sav",
    "__dal_tbl_hk_bef_des",
    "__dal_tbl_hk_aft_des",
    "__dal_tbl_hk_bef_new",
    "__dal_tbl_hk_aft_new",
    "__dal_tbl_hk_bef_chg",
    "__dal_tbl_hk_aft_chg",
    "__dal_tbl_hk_bef_get",
    "__dal_tbl_hk_aft_get",
    "__dal_tbl_hk_bef_lck",
    "__dal_tbl_hk_aft_lck",
    "__dal_tbl_hk_mth_all",
    "__dal_tbl_hk_obj_def",
    "__dal_tbl_ue_bef_bef_sav",
    "__dal_tbl_ue_aft_bef_sav",
    "__dal_tbl_ue_bef_aft_sav",
    "__dal_tbl_ue_aft_aft_sav",
    "__dal_tbl_ue_bef_bef_des",
    "__dal_tbl_ue_aft_bef_des",
    "__dal_tbl_ue_bef_aft_des",
    "__dal_tbl_ue_aft_aft_des",
};

struct dal_descriptor {
    enum Value { kDll, kVersion, kKeyCount, kElementCount, kRowLength, kMakeValidCount, kFlags, kTableType };

    const char* name() const { return table->name.c_str(); }
    /// By its full name; null when it is not one of the DAL's.
    dal_field* dal_find_field(std::string_view column);

    const qpd_table* table = nullptr;
    oic_instance* library = nullptr;  // none when the table has no DAL, or the user may not use it
    std::array<int32_t, std::size(kDalTableVariables)> values{};
    std::vector<dal_field> fields;  // in the order of the dictionary
};

/// For the current process. Null after a fatal error.
std::unique_ptr<dal_descriptor> dal_load(mir_process& process, const std::string& table);

/// Writes to the trace under -dbgdal.
[[gnu::format(printf, 1, 2)]] void dal_trace(const char* format, ...);

}  // namespace tarv::builtins
