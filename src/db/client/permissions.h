// What the user's roles allow. Where a row may be given, an empty one stands for none.
#pragma once

#include <optional>
#include <string_view>

#include "db/client/client.h"
#include "db/client/records.h"
#include "db/client/roles.h"
#include "db/common/result.h"

namespace tarv {

/// The best level that any role gives; in a mapped company, the lower of those for its two numbers.
PermissionLevel get_table_permission(const dbc_cursor& cursor, ConstRow row);
/// kPermNoField when no role names the field.
PermissionLevel get_table_field_permission(const dbc_cursor& cursor, const qpd_column& column, ConstRow row);

/// `action` is a TableCommand, or with a row one of the buffered RowCommands. Fails with E_QDM_PERMISSION.
DbStatus check_action_allowed(const qpd_table& table, ConstRow row, int action, Compnr logical, Compnr physical);
/// The same for the cursor's table and company. The superuser may do everything.
DbStatus qdm_action_allowed(const dbc_cursor& cursor, int action, ConstRow row);

void perm_print_table(const dbc_cursor& cursor);

/// Every level: the superuser's.
PermissionLevel perm_all_levels();

/// What a role holds for a table or a full column name at one PermissionKeyLevel; null for nothing.
const PermissionVariants* perm_lookup(al_role& role, std::string_view name, Compnr compnr, int level);

}  // namespace tarv
