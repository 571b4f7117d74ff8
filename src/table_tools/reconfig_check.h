// Whether a table whose dictionary has changed must be reconfigured in the database, and how: the current definition
// of the table against its new one (the ".new" file, where there is one).
#pragma once

#include <cstdint>
#include <string_view>

#include "db/client/client.h"

namespace tarv {

/// What differs between the two definitions.
struct ReconfigComparison {
    bool layout = false;        // a column added, removed, or changed in its type, elements or languages
    bool domain = false;        // a domain became stricter
    bool incompatible = false;  // values of a column cannot follow its change
    bool index = false;
    bool rcd_utc_only = false;  // the only columns added or removed are rcd_utc
    bool physical = false;      // offsets or lengths in the row changed

    bool operator==(const ReconfigComparison&) const = default;
};

/// The results of `qdm_reconfig_check`.
enum ReconfigVerdict : int {
    kReconfigCheckFailed = -1,
    kReconfigInPlace = 0,
    kReconfigNotRequired = 1,
    kReconfigWithExport = 2,    // the rows go into a new table; only a driver says so
    kReconfigExportImport = 3,  // the rows go through a dump
};

/// Compares the definitions; with `ignore_domains` no domain is looked at. -1 with `qdm_errno`: E_QDM_NO_DD when a
/// definition is missing, E_QDM_OUT_OF_RANGE when the default value of a new column or new element breaks its domain.
int qdm_compare_definitions(const qpd_table& current, const qpd_table& next, bool ignore_domains,
                            ReconfigComparison& result);
/// The same for the two definitions of a table, read afresh.
int qdm_reconfig_compare(std::string_view table, bool ignore_domains, ReconfigComparison& result);

/// Decides for the table of `handle` in a company (kNoCompnr: the handle's own). In a mode above kAlterCheck the
/// user needs the permission to alter the table, and a change that the drivers can make is made. A ReconfigVerdict;
/// -1 with `qdm_errno`.
int qdm_reconfig_check(dbc_table_handle& handle, Compnr compnr, bool ignore_domains, AlterTableMode mode);

/// How the decision goes on from a comparison: the drivers' verdict, a refresh, or an export.
int qdm_reconfig_decide(dbc_cursor& cursor, const ReconfigComparison& comparison, AlterTableMode mode);

/// ALTER_TABLE in the mode on the cursor and each of its copies on mirror servers: the first answer that is not 0.
int qdm_alter_table_verdict(dbc_cursor& cursor, AlterTableMode mode);

/// Tells every server of the transaction that the table's dictionary changed.
int qdm_reconfig_refresh(std::string_view table, int32_t trans_id);

/// Whether the table is kept on a further (mirror) server in its physical company.
bool qdm_has_mirror_server(std::string_view table, Compnr phys_compnr);

}  // namespace tarv
