#include "programs/kandel/events.h"

#include "env/events/events.h"
#include "env/system/libraries.h"

namespace tarv {
namespace {

/// The category under which the event log files this library's reports.
constexpr uint16_t kEventCategory = 70;

}  // namespace

void kandel_report_error(const std::string& text, int line) {
    using Report = int(const char*, const char*, int, uint16_t, EventType, const char*, ...);
    static const platform::Library library = quimb_open_quiet("tarvmsg");
    static Report* const extra = [] {
        Report* found = nullptr;
        return library && quimb_fun_sym(library, "TarvMsgReportEventExtra", found) ? found : nullptr;
    }();
    if (!extra || !extra("kandel", __FILE__, line, kEventCategory, EventType::kError, "%s", text.c_str())) {
        ev_report(EventType::kError, {.params = {text}});
    }
}

}  // namespace tarv
