/*
 * Shows a running program the selected DAL and its current field through global variables. The
 * constructor finds or creates each variable once. Later calls either aim a variable at the
 * descriptor's own number, so that a program's assignment lands there, or write a value into it.
 * Names and values are paired by array index, so the order of both lists must agree.
 */
#include "builtins/dal/variables.h"

#include "builtins/database/index_info.h"
#include "vm/objects/symbol_storage.h"
#include "vm/values/access.h"

namespace tarv::builtins {
namespace {

// Same order as `shared` in dal_current_field. A name added here without an address there leaves a
// null pointer that the loop would dereference.
constexpr const char* kFieldMarks[] = {
    "__dal_fld_version", "__dal_fld_never_appl", "__dal_fld_mode", "__dal_fld_check_derived", "__dal_fld_initial",
};

constexpr const char* kFieldValues[] = {
    "__dal_fld_elem", "__dal_fld_type",      "__dal_fld_offset",
    "__dal_fld_size", "__dal_fld_mandatory", "__dal_fld_enum_dflt",
};

constexpr const char* kHookNumbers[kDalHookCount] = {
    "__dal_fld_hk_check",         "__dal_fld_hk_make_valid", "__dal_fld_hk_set_defaults", "__dal_fld_hk_is_never_appl",
    "__dal_fld_hk_is_applicable", "__dal_fld_hk_is_valid",   "__dal_fld_hk_is_mandatory", "__dal_fld_hk_is_readonly",
    "__dal_fld_hk_is_derived",    "__dal_fld_hk_update",
};

/// A long, or else a string of `length` bytes.
mir_symbol* dal_predef_init(mir_process& process, const char* name, size_t length = 0) {
    // A global that the program declared itself is taken as it is, whatever its type or length,
    // which is why point_at has to test the type.
    if (mir_symbol* const declared = process.find_global(name)) return declared;
    mir_symbol& variable = new_symbol();
    if (length == 0) {
        variable.become_long(0);
    } else {
        variable.become_string({static_cast<char*>(process.mir_alloc(length)), length}, process.pool.id());
    }
    variable.flags |= sym::EXTERN;
    variable.name = name;
    process.globals.add(name, &variable);
    return &variable;
}

std::vector<mir_symbol*> dal_predef_init(mir_process& process, std::span<const char* const> names) {
    std::vector<mir_symbol*> variables;
    for (const char* name : names) variables.push_back(dal_predef_init(process, name));
    return variables;
}

/// A variable that the program has declared with another type only gets the value.
void point_at(mir_symbol& variable, int32_t& value) {
    // A long array fails this test too. Such a variable must be written again on each selection,
    // and the program's changes to it do not reach the descriptor.
    if ((variable.flags & (sym::kType | sym::ARRAY)) != sym::LONG) return put_lval(variable, value);
    variable.flags |= sym::POINTER;
    variable.contents = reinterpret_cast<char*>(&value);
    variable.after = variable.contents + sizeof value;
    variable.length = 1;
}

}  // namespace

DalVariables::DalVariables(mir_process& process)
    : depth_(dal_predef_init(process, "dal.stack.curr")),
      skip_messages_(dal_predef_init(process, "dal.skip.messages")),
      table_name_(dal_predef_init(process, "__dal_tbl_name", kTableNameLength)),
      field_name_(dal_predef_init(process, "__dal_fld_name", kFieldNameLength)),
      table_values_(dal_predef_init(process, kDalTableVariables)),
      field_marks_(dal_predef_init(process, kFieldMarks)),
      field_values_(dal_predef_init(process, kFieldValues)),
      hook_numbers_(dal_predef_init(process, kHookNumbers)) {}

void DalVariables::add(mir_symbol& variable, int32_t change) {
    // Adding in 64 bits avoids signed overflow: 2147483647 plus 1 wraps to -2147483648 in the
    // cast.
    put_lval(variable, static_cast<int32_t>(int64_t{get_lval(variable)} + change));
}

void DalVariables::dal_select_predefs(dal_descriptor& dal) {
    for (size_t i = 0; i < dal.values.size(); ++i) point_at(*table_values_[i], dal.values[i]);
    put_sval(*table_name_, dal.name());
}

void DalVariables::dal_current_field(dal_field& field, int32_t element) {
    const qpd_column& column = *field.column;
    put_sval(*field_name_, column.name);

    dal_element& marks = field.elements[element];
    // The kind belongs to the whole field, while the other four marks belong to the one element.
    int32_t* const shared[std::size(kFieldMarks)] = {&field.kind, &marks.never_applicable, &marks.mode,
                                                     &marks.check_derived, &marks.initial};
    for (size_t i = 0; i < std::size(shared); ++i) point_at(*field_marks_[i], *shared[i]);

    // With length 12, depth 3 and position 20, element 2 is shown as number 3, size 4, offset 20 +
    // 2 * 4 = 28.
    const ColumnPlace place = place_in_row(column);
    const int32_t size = place.length / place.depth;
    const int32_t values[std::size(kFieldValues)] = {
        element + 1,       column.type, place.position + element * size, size, column.has(kColumnMandatory),
        field.enum_default};
    for (size_t i = 0; i < std::size(values); ++i) put_lval(*field_values_[i], values[i]);

    // A hook that the field lacks writes 0, which also wipes the number left by the previous
    // field.
    for (size_t i = 0; i < field.hooks.size(); ++i)
        put_lval(*hook_numbers_[i], field.hooks[i] ? field.hooks[i]->number : 0);
}

}  // namespace tarv::builtins
