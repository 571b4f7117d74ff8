#include "driver/agent/database_instance.h"

#include "driver/common/server_property.h"

namespace tarv::driver {

SQLServerDatabaseInstance::SQLServerDatabaseInstance() {
    SetAttribute1(0);
    SetAttribute2(0);
    SetAttribute3(0);
}

int32_t SQLServerDatabaseInstance::SameDriverChain(tabledef_slot, tabledef_slot) const {
    return 1;
}

int32_t SQLServerDatabaseInstance::GetNumber() const {
    return dbs_properties().joined_tables_limit;
}

std::unique_ptr<SQLDatabaseInstance> SQLServerDatabaseInstance::Clone() const {
    auto copy = std::make_unique<SQLServerDatabaseInstance>();
    copy->SetAttribute1(GetAttribute1());
    copy->SetAttribute2(GetAttribute2());
    copy->SetAttribute3(GetAttribute3());
    return copy;
}

}  // namespace tarv::driver
