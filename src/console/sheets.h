// console/sheets.h
#pragma once

#include <functional>

#include "console/host.h"

/// The pages of the nodes' property sheets are made by the page code, which the module plugs in here. A sheet whose
/// maker is missing is refused with `Result::unexpected`, as a sheet that cannot be made.
namespace tarv::console {

class TarvManSnapIn;
class EnvironmentNode;
class ServiceNode;

struct SheetMakers {
    /// "Environment" and "Version" of an environment.
    std::function<Result(PageSink&, NotifyHandle, EnvironmentNode&)> environment;
    /// The pages of a service: its kind tells which.
    std::function<Result(PageSink&, NotifyHandle, ServiceNode&, TarvManSnapIn&)> service;
};

SheetMakers& sheet_makers();

}  // namespace tarv::console
