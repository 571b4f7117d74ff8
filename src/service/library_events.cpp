#include "service/library_events.h"

#include "env/events/events.h"
#include "env/system/libraries.h"

namespace tarv {

void report_library_error(const char* program, uint16_t category, const char* file, int line, const std::string& text) {
    using Report = int(const char*, const char*, int, uint16_t, EventType, const char*, ...);
    static const platform::Library library = quimb_open_quiet("tarvmsg");
    static Report* const extra = [] {
        Report* found = nullptr;
        return library && quimb_fun_sym(library, "TarvMsgReportEventExtra", found) ? found : nullptr;
    }();
    if (!extra || !extra(program, file, line, category, EventType::kError, "%s", text.c_str())) {
        ev_report(EventType::kError, {.params = {text}});
    }
}

}  // namespace tarv
