// The database instance that a driver's fetches run on.
#pragma once

#include <cstdint>
#include <memory>

#include "sql/exec/database_instance.h"

namespace tarv::driver {

/// A driver process serves one database, so any two of its instances are the same and none names a server. The
/// constructor clears the first three settings; a clone copies them.
class SQLServerDatabaseInstance : public SQLDatabaseInstance {
public:
    SQLServerDatabaseInstance();

    /// 1 for any two chains.
    int32_t SameDriverChain(tabledef_slot a, tabledef_slot b) const override;
    /// The most tables that the driver's query processor joins.
    int32_t GetNumber() const override;
    std::unique_ptr<SQLDatabaseInstance> Clone() const override;
};

}  // namespace tarv::driver
