#pragma once

#include "builtins/dal/descriptor.h"

namespace tarv::builtins {

/// The global variables through which a program sees the selected DAL and field. Those that the program may change
/// point at the descriptor's own values.
class DalVariables {
public:
    /// Makes the ones that the process does not have yet.
    explicit DalVariables(mir_process& process);

    void dal_select_predefs(dal_descriptor& dal);
    /// `element` counts from 0.
    void dal_current_field(dal_field& field, int32_t element);

    void change_depth(int32_t change) { add(*depth_, change); }
    void change_quietness(int32_t change) { add(*skip_messages_, change); }

private:
    static void add(mir_symbol& variable, int32_t change);

    mir_symbol* depth_;
    mir_symbol* skip_messages_;
    mir_symbol* table_name_;
    mir_symbol* field_name_;
    std::vector<mir_symbol*> table_values_;
    std::vector<mir_symbol*> field_marks_;
    std::vector<mir_symbol*> field_values_;
    std::vector<mir_symbol*> hook_numbers_;
};

}  // namespace tarv::builtins
