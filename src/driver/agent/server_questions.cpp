/*
 * Turns the driver's server properties into plain answers, 1 for yes and 0 for no. Two answers
 * differ: the single-row table's name goes into the caller's buffer, and the sort order kind is 1
 * or 2. Each call asks dbs_properties() or dbs_layer() anew, and nothing is kept here.
 */
#include "driver/agent/server_questions.h"

#include <string>

#include "driver/common/server_property.h"
#include "driver/framework/driver_ops.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

int32_t yes(bool answer) {
    return answer ? 1 : 0;
}

}  // namespace

int32_t sql_server_uses_parameter_markers() {
    return yes(!dbs_properties().bind_marker.empty());
}

int32_t sql_server_first_native_switch() {
    return yes(dbs_properties().native_flag_a != 0);
}

// The property is a prohibition, so the answer is its inverse: a flag of 0 gives 1.
int32_t sql_server_takes_derived_tables() {
    return yes(dbs_properties().no_derived_tables == 0);
}

int32_t sql_server_second_native_switch() {
    return yes(dbs_properties().native_flag_b != 0);
}

int32_t sql_server_is_null_on_columns_only() {
    return yes(dbs_properties().is_null_columns_only != 0);
}

// Passes no_cross_join on without inverting it: 1 means that the flag is set.
int32_t sql_server_following_switch() {
    return yes(dbs_properties().no_cross_join != 0);
}

int32_t sql_server_takes_cross_join() {
    return yes(!dbs_properties().cross_join_as_inner);
}

int32_t sql_server_takes_full_outer_joins() {
    return yes(dbs_properties().no_full_outer_join == 0);
}

int32_t sql_server_binds_empty_strings() {
    return yes(dbs_properties().empty_string_binds);
}

int32_t sql_server_pads_strings() {
    return yes(dbs_properties().pad_strings != 0);
}

char* sql_server_single_row_table(std::span<char> buffer) {
    copy_terminated(buffer, dbs_layer().single_row_table());
    return buffer.data();
}

int32_t sql_server_sort_order_kind() {
    return dbs_properties().sort_order_kind ? 1 : 2;
}

}  // namespace tarv::driver
