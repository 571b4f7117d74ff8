// The dump of row images through which a table is converted or reorganized: "<dir>/R.<table><company>" and its parts,
// and beside it "<dir>/R.<table><company>.def", which names the record length and a digest of the layout that the
// rows were written in, so that a resumed run never reads rows of another layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/client/client.h"

namespace tarv {

struct ReconfigDump {
    std::string name;
    uint16_t record_length = 0;
};

std::string reconfig_dump_name(std::string_view table, Compnr compnr);

/// Locks the table for its drop, writes every row of the current definition into a new dump, marks it complete and
/// commits. Fails, after the message, with `qdm_errno` (E_QDM_NO_TABLE for a table that does not exist).
std::optional<ReconfigDump> reconfig_create_dump(dbc_table_handle& handle, Compnr compnr);

/// The dump that an earlier run left: it must be marked complete and be of the current definition's layout.
std::optional<ReconfigDump> reconfig_open_dump(std::string_view table, Compnr compnr);

/// Removes the dump, all its parts, and its definition file.
void reconfig_remove_dump(const ReconfigDump& dump);

/// The text of the layout that the definition file records.
std::string reconfig_layout_digest(const qpd_table& table);

}  // namespace tarv
