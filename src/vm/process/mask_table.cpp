#include "vm/process/mask_table.h"

#include "env/files/directories.h"
#include "env/settings/variables.h"
#include "util/strings.h"
#include "util/words.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/process/creation.h"
#include "vm/process/kelm.h"
#include "vm/user_messages.h"

namespace tarv {
namespace {

StreamPtr open_mask_file() {
    const std::optional<std::string> name = al_getenv_nonempty("KELM_MASK_FILE");
    StreamPtr file = name ? sopen(*name, "rt") : nullptr;
    return file ? std::move(file) : al_qrv_path_list("lib/kelm_mask");
}

std::optional<kelm_mask_entry> parse_line(std::string_view line) {
    const std::vector<std::string_view> words = al_split_words(line, ":,", " '\"", kSplitQuotes);
    if (words.size() < 3 || words[0].empty() || words[0].starts_with('#') || words[1].empty()) return std::nullopt;
    return kelm_mask_entry{.mask = std::string(words[0]),
                           .program = std::string(words[1]),
                           .registers = words[2] == "y",
                           .boot = words.size() > 3 && words[3] == "boot"};
}

}  // namespace

MaskTable::Entries& MaskTable::entries() {
    if (entries_) return *entries_;
    entries_.emplace();
    const StreamPtr file = open_mask_file();
    if (!file) tell_user(MessageKind::kFatal, "Can't open kelm_mask\n\r");
    for (std::string line; file && sgets_crlf(line, *file);) {
        if (const std::optional<kelm_mask_entry> entry = parse_line(line)) (*entries_)[entry->mask] = *entry;
    }
    return *entries_;
}

kelm_mask_entry* MaskTable::kelm_mask_find(std::string_view mask) {
    const auto found = entries().find(mask);
    return found == entries().end() ? nullptr : &found->second;
}

void MaskTable::kelm_mask_init() {
    for (auto& [mask, entry] : entries()) {
        if (entry.boot) kelm_mask_start(entry);
    }
}

void MaskTable::kelm_init() {
    if (std::exchange(kelm_init_called_, true)) return;
    if (debug_on(dbg::kProcessActions)) {
        trace_print("kelm.init: called by program %s\n", current_process()->program_name.c_str());
    }
    for (auto& [mask, entry] : entries()) {
        if (entry.boot && !entry.started && !al_strpos(entry.program, "ttstpoledaem")) kelm_mask_start(entry);
    }
}

mir_process* kelm_mask_start(kelm_mask_entry& entry) {
    mir_process* const process = exec_detached_process(entry.program);
    if (!process) return nullptr;
    entry.started = true;
    if (entry.registers) kelm_add_mask(*process, entry.mask);
    return process;
}

}  // namespace tarv
