// Table roles over the sample dictionary, and the rows that a table leaf reads under them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/client/roles.h"
#include "env/users/roles.h"
#include "env/users/user_record.h"
#include "sql/base/exceptions.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/roles/role_conditions.h"
#include "sql/plan/roles/roles_cache.h"
#include "sql/plan/table_fixture.h"

namespace tarv::test {

/// An SQLException's code and message; empty when none was raised.
struct RoleError {
    std::string state;
    std::string message;
    int32_t native = 0;
};

template <class Operation>
RoleError role_error_of(Operation&& operation) {
    try {
        operation();
    } catch (const SQLException& error) {
        return {error.GetSQLState(), error.GetMessage(), error.GetNativeError()};
    }
    return {};
}

class RoleTables : public SampleTables {
protected:
    RoleTables() {
        sql_roles_cache_destroy();
        user_record().usertype = 'N';
    }
    ~RoleTables() override { sql_roles_cache_destroy(); }

    /// A table role made directly, with entries "key" -> (letter, condition), newest first under a key.
    al_role& make_role(const std::string& name,
                       const std::vector<std::tuple<std::string, char, std::string>>& entries) {
        al_role& role = *role_new(RoleType::kTable, name);
        for (const auto& [key, letter, condition] : entries) {
            std::string stored = condition.empty() ? key : key + kConditionKeyMark;
            role_perm entry{.level = perm_level_of_letter(letter), .condition_text = condition};
            if (std::any* found = role_find_perm(role, stored)) {
                auto& variants = std::any_cast<PermissionVariants&>(*found);
                variants.insert(variants.begin(), entry);
            } else {
                role_add_perm(role, stored, PermissionVariants{entry});
            }
        }
        return role;
    }
};

}  // namespace tarv::test
