#include "programs/kandel/events.h"

#include "service/library_events.h"

namespace tarv {
namespace {

/// The category under which the event log files this library's reports.
constexpr uint16_t kEventCategory = 70;

}  // namespace

void kandel_report_error(const std::string& text, int line) {
    report_library_error("kandel", kEventCategory, __FILE__, line, text);
}

}  // namespace tarv
