#include "driver/agent/native_questions.h"

#include "driver/common/server_property.h"
#include "driver/framework/driver_ops.h"

namespace tarv::driver {
namespace {

int32_t yes(bool answer) {
    return answer ? 1 : 0;
}

}  // namespace

int32_t SQLDriverNatQuestions::NoCrossJoin() const {
    return yes(dbs_properties().no_cross_join != 0);
}

int32_t SQLDriverNatQuestions::UnionMixedRawLengths() const {
    return yes(dbs_properties().native_flag_a != 0);
}

int32_t SQLDriverNatQuestions::SubqueryInSetFunction() const {
    return yes(dbs_properties().native_flag_b != 0);
}

int32_t SQLDriverNatQuestions::NoDerivedTables() const {
    return yes(dbs_properties().no_derived_tables != 0);
}

int32_t SQLDriverNatQuestions::NoFullOuterJoin() const {
    return yes(dbs_properties().no_full_outer_join != 0);
}

int32_t SQLDriverNatQuestions::IsNullColumnsOnly() const {
    return yes(dbs_properties().is_null_columns_only != 0);
}

std::string SQLDriverNatQuestions::SingleRowTable() const {
    return std::string(dbs_layer().single_row_table());
}

void sql_agent_install_native_questions() {
    static const SQLDriverNatQuestions questions;
    sql_nat_set_server_questions(&questions);
}

}  // namespace tarv::driver
