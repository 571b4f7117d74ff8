/*
 * Collects failure text in one pending message and appends statements, rows and warnings to a file
 * that is opened on demand. `text_is_pending` lets several functions add to the same message: the
 * first `dbs_mesg_begin` opens it, and `dbs_mesg_end` or `db2_fail` writes it. Blocks for the file
 * pass through `append_block`; after a fatal statement or exception rows the pending message names
 * the file and is left for the caller to end.
 */
#include "driver/db2/calls/messages.h"

#include <cerrno>
#include <utility>

#include "driver/common/log.h"
#include "driver/common/log_file.h"
#include "env/files/directories.h"
#include "env/settings/variables.h"
#include "platform/process.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

bool text_is_pending = false;

struct db2_mesg_file {
    bool named = false;
    std::string name;
    LogFile file;
};

/// Named at the first need, and again after the process's state is forgotten; the file is then closed.
db2_mesg_file& message_file() {
    static db2_mesg_file& instance = forgettable(*new db2_mesg_file);
    // A flag of its own is needed because an empty name already means that the file was given up.
    // Testing the name instead would work it out again and retry the open at each block.
    if (!instance.named) {
        instance.name = al_getenv_nonempty("DB2_DUMP_MESG").value_or(al_get_log_dir() + "/log.db2.mesg");
        instance.named = true;
    }
    return instance;
}

/// `head` and `tail` are the lines around the block.
bool append_block(const char* head, const std::string& body, const char* tail) {
    if (!db2_open_mesg_file()) return false;
    message_file().file.write(formatted("%s\nUser\t: %s (pid %d)\nDate\t: %s", head, kProductWord,
                                        platform::process_id(), log_time_text().c_str()) +
                              body + tail);
    return true;
}

void refer_to_file() {
    dbs_mesg_begin();
    dbs_mesg_printf("\nSee fatal SQL statement in '%s'.", db2_mesg_file_name().c_str());
}

}  // namespace

void dbs_mesg_begin(std::string_view title, std::source_location where) {
    // While a message is pending, a further title and location are ignored. An open failure met
    // under a pending "DB2 Error" therefore adds its lines to that message.
    if (!std::exchange(text_is_pending, true)) dbs_mesg_open(title, where);
}

int dbs_mesg_end(std::source_location where) {
    return std::exchange(text_is_pending, false) ? dbs_mesg_flush(where) : 0;
}

int db2_fail(std::source_location where) {
    dbs_mesg_end(where);
    return -1;
}

void db2_log_fatal_sql(std::string_view sql) {
    if (append_block("\n------ Log Fatal SQL Statement -----", std::string("\nSQL\t:\n").append(sql),
                     "\n------ End of Log Message -----"))
        refer_to_file();
}

void db2_log_exception_rows(std::string_view sql, std::string_view rows) {
    const std::string body = std::string("\nSQL\t:\n").append(sql).append("\nROWS\t:").append(rows);
    if (!append_block("\n------ Log Exception Rows -----", body, "\n------ End of Rows -----")) return;
    refer_to_file();
    dbs_log_trace("\nPrinted all exceptional rows ");
}

void db2_log_warning(std::string_view text) {
    append_block("\n------ Warning Message -----", std::string("\nDB2 Warning\t:\n").append(text),
                 "\n------ End of Warning Message -----");
}

bool db2_open_mesg_file() {
    db2_mesg_file& messages = message_file();
    std::string& name = messages.name;
    LogFile& file = messages.file;
    if (file.is_open() || name.empty() || file.open(name)) return file.is_open();
    // Saved at once, since the message calls below may change `errno`.
    const int error = errno;
    dbs_mesg_begin("Open File Error");
    dbs_mesg_printf("\nError %d during open file '%s'.", error, name.c_str());
    dbs_mesg_printf("\nCould not dump Messages/Sql Statement.");
    dbs_mesg_end();
    // With the name empty, later calls return false at the test above without another report.
    name.clear();
    return false;
}

void db2_close_mesg_file() {
    if (db2_open_mesg_file()) message_file().file.close();
}

const std::string& db2_mesg_file_name() {
    return message_file().name;
}

}  // namespace tarv::driver
