#pragma once

namespace tarv::driver {

/// Base of whatever a database layer hangs on a record of the framework. It is destroyed with the record.
class LayerData {
public:
    virtual ~LayerData() = default;
};

}  // namespace tarv::driver
