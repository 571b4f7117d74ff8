#include "driver/common/fatal_sql_log.h"

#include <cerrno>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "env/files/paths.h"
#include "env/settings/registry.h"
#include "env/settings/variables.h"
#include "platform/process.h"
#include "util/strings.h"

namespace tarv::driver {

bool FatalSqlLog::open() {
    if (file_.is_open()) return true;
    if (!chosen_) {
        chosen_ = true;
        const std::optional<std::string> wanted = al_getenv_nonempty(variable_);
        if (wanted && file_.open(*wanted)) {
            name_ = *wanted;
            return true;
        }
        if (wanted) {
            dbs_mesg_printf("\nWarning: error %d during open file '%s'.", errno, wanted->c_str());
            dbs_mesg_printf("  Dumping to default log file.");
        }
        std::string root = al_to_slashes(al_get_qrv());
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        name_ = root + "/log/" + default_name_;
    }
    if (file_.open(name_)) return true;
    dbs_mesg_printf("\nWarning: error %d during open file '%s'. Could not dump SQL statement", errno, name_.c_str());
    return false;
}

void FatalSqlLog::write(std::string_view sql) {
    if (!open()) return;
    file_.write(formatted("\n------ Log Fatal SQL Statement -----\nUser\t: %s (pid %d)\nDate\t: %s\nSQL\t:\n",
                          kProductWord, platform::process_id(), log_time_text().c_str()) +
                std::string(sql) + "\n------ End of Log Message -----");
    dbs_mesg_printf("\nSee fatal SQL statement in '%s'.", name_.c_str());
}

}  // namespace tarv::driver
