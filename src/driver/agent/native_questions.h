// What native SQL generation asks of the database that this driver serves, answered from its server properties.
#pragma once

#include "sql/native/tables.h"

namespace tarv::driver {

class SQLDriverNatQuestions : public SQLNatServerQuestions {
public:
    int32_t NoCrossJoin() const override;
    int32_t UnionMixedRawLengths() const override;
    int32_t SubqueryInSetFunction() const override;
    int32_t NoDerivedTables() const override;
    int32_t NoFullOuterJoin() const override;
    int32_t IsNullColumnsOnly() const override;
    std::string SingleRowTable() const override;
};

/// The driver's answers for the native SQL of this process, from now on.
void sql_agent_install_native_questions();

}  // namespace tarv::driver
