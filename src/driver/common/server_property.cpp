#include "driver/common/server_property.h"

namespace tarv::driver {

dbs_server_property& dbs_properties() {
    static dbs_server_property properties;
    return properties;
}

}  // namespace tarv::driver
