#pragma once

// The DB2 settings that the installation file offers as configuration parameters, and the table spaces' containers
// and the log directory as storage parameters: what is offered, how it is read back, and what is checked.

#include <array>
#include <string>

#include "programs/drosk/db2_operations.h"

namespace tarv::drosk {

struct ConfigSlot {
    std::string key;  // empty for an unused slot
    std::string value, current, proposed, minimum, maximum;
    int type = 0;
    int advanced = 0;
    int fixed = 0;
};

/// Slots 6 and 7 are unused; 8 and 9 belong to the local option set alone.
using ConfigTable = std::array<ConfigSlot, 10>;
ConfigTable& db2_config_table();

/// `fixed` when the database exists: its settings are shown, not changed.
int db2_config_table_init(const Db2Settings& settings, bool unicode, bool fixed);
int db2_config_params_add(int option_set);
int db2_config_params_get(Db2Settings& settings, int option_set, bool unicode, bool fixed);
int db2_validate_config(int option_set, bool unicode, bool fixed);

int db2_storage_params_add(bool unicode);
int db2_storage_params_read(Db2StorageLists& lists);
int db2_validate_storage_params(int option_set);

}  // namespace tarv::drosk
