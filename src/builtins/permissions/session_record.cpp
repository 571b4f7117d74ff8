#include "builtins/permissions/session_record.h"

#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/users/user_record.h"
#include "util/strings.h"
#include "vm/values/access.h"

namespace tarv::builtins {
namespace {

enum Field { kProgram, kKind, kMainTable, kFirstNumber, kKeys = 5, kForms, kSubjects, kTextFields = 9, kFieldCount };

constexpr size_t kMaxFields = 31;
constexpr size_t kRowText = 79;
constexpr size_t kFormEntry = 18;
constexpr char kContinued = '1';
constexpr uint8_t kFirstSessionClass = 0x40;
constexpr uint8_t kOtherSessionClass = 0x80;

/// Each row begins with a mark that tells whether the text goes on in the next.
std::string stored_text(ToolsTable& table, const std::string& session) {
    std::string text;
    std::optional<std::string> row =
        table.find(formatted("%-8.8sprog%-13.13s   01", user_record().pacc.c_str(), session.c_str()));
    for (; row && !row->empty(); row = row->front() == kContinued ? table.next() : std::nullopt) {
        text += padded(std::string_view(*row).substr(1), kRowText);
    }
    return std::string(without_trailing_blanks(text));
}

std::string_view up_to_marker(std::string_view text) {
    return text.substr(0, text.find('{'));
}

/// A text may go on with variants, "{group}...", for those who work in a source-control group: the groups of the
/// process, or else the one that TARV_SCM_GRP names.
std::string_view chosen_variant(std::string_view text, const mir_process& process) {
    const std::optional<std::string> variable = al_getenv("TARV_SCM_GRP");
    const std::vector<std::string_view> own_groups = process.dyn_path_elems ? split(*process.dyn_path_elems, ':')
                                                     : variable             ? std::vector<std::string_view>{*variable}
                                                                            : std::vector<std::string_view>{};
    for (size_t open = text.find('{'); open != text.npos; open = text.find('{', open + 1)) {
        const size_t close = text.find('}', open);
        if (close == text.npos) break;
        if (std::ranges::count(own_groups, text.substr(open + 1, close - open - 1)) > 0) {
            return up_to_marker(text.substr(close + 1));
        }
    }
    return up_to_marker(text);
}

bool read_forms(SessionRecord& record, std::string_view list) {
    for (; !list.empty(); list.remove_prefix(kFormEntry)) {
        if (list.size() < kFormEntry) {
            log_mesg("Corrupt Form", 0, "Formname is to short; [%s]", std::string(list).c_str());
            return false;
        }
        record.forms.push_back({std::string("f").append(list.substr(2, 14)), {list[16] - '0', list[17] - '0'}});
    }
    return true;
}

bool apply_fields(mir_process& process, std::span<const std::string_view> fields) {
    SessionRecord& record = process.extension<SessionRecord>();
    record.program_object = fields[kProgram].empty() ? process.session_name : fields[kProgram];
    process.program_name =
        record.program_object.substr(0, std::min(record.program_object.find_first_of(": "), kMaxProcessName));
    record.kind = fields[kKind].substr(0, 2);
    if (!record.kind.empty()) {
        const int digit = record.kind.size() > 1 ? record.kind[1] - '0' : 0;
        process.program_mode =
            static_cast<uint8_t>(digit | (record.kind[0] == '1' ? kFirstSessionClass : kOtherSessionClass));
    }
    process.main_table = fields[kMainTable];
    std::ranges::transform(fields.subspan(kFirstNumber, record.numbers.size()), record.numbers.begin(), leading_long);
    record.keys = fields[kKeys];
    std::ranges::copy(fields.subspan(kSubjects, record.subjects.size()), record.subjects.begin());
    record.text_fields = fields[kTextFields];
    return read_forms(record, fields[kForms]);
}

}  // namespace

bool read_session_record(mir_process& process, ToolsTable* table) {
    std::string stored;
    if (table) {
        const std::optional<std::string> module =
            table->find(formatted("        modu%.5s", process.session_name.c_str()));
        if (module && module->starts_with('0')) process.extension<SessionRecord>().module_flag = false;
        stored = stored_text(*table, process.session_name);
    }
    const std::string text(chosen_variant(stored, process));
    std::vector<std::string_view> fields = split(text, '|');
    if (fields.size() > kMaxFields) {
        log_mesg("Corrupt record", 0, "Corrupted session record in table adv999:\n%s", text.c_str());
        return false;
    }
    for (size_t missing = fields.size(); !text.empty() && missing < kFieldCount; ++missing) {
        log_mesg("Corrupt record", 0, "Corrupted session record[%zu] in table adv999:\nstart_buf:%s", missing,
                 text.c_str());
    }
    fields.resize(kFieldCount);
    return apply_fields(process, fields);
}

}  // namespace tarv::builtins
