// A few of the service manager's texts in German, under their English numbers, and the version that the module
// expects of its language libraries.
#include "console/resources.h"
#include "platform/export.h"

namespace {

using tarv::console::ResourceTable;
using tarv::console::StringResource;

[[gnu::used, gnu::retain]] constexpr char kResourceVersion[] = "@(#)ResourceVersion TVN KWRQ37901";

constexpr StringResource kStrings[] = {
    {109, "Snap-In zur Verwaltung von QRVs."},
    {32797, "Der Dienst konnte nicht installiert werden"},
    {170, "Dienst starten"},
};

constexpr ResourceTable kTable{kStrings, {}, {}, {}, {}};

}  // namespace

extern "C" TARV_EXPORT const ResourceTable* tarvman_resources() {
    return &kTable;
}
