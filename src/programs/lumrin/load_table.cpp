#include "programs/lumrin/load_table.h"

#include <cstdio>
#include <cstdlib>

#include "db/dictionary/shared_loader.h"
#include "env/files/directories.h"
#include "env/files/file_names.h"
#include "env/formats/formats.h"
#include "env/log/log.h"
#include "ipc/object_cache.h"
#include "ipc/shared_memory.h"
#include "programs/lumrin/object_loader.h"
#include "text/errors.h"
#include "text/locale_table.h"
#include "text/shared/locale_store.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr const char* kArea = "SHM";
constexpr std::string_view kPackagePrefix = "package=";
constexpr size_t kMaxCombinationLength = 8;

enum class EntryKind { comment, package_combination, domains, table, object };

EntryKind shmload_entry_kind(std::string_view line) {
    constexpr size_t kPackageEnd = 3;
    if (line.empty() || line.starts_with('#')) return EntryKind::comment;
    if (is_remote_name(line)) return EntryKind::object;
    if (line.starts_with(kPackagePrefix)) return EntryKind::package_combination;
    if (!line.starts_with('d')) return EntryKind::object;
    return line.size() > kPackageEnd && line.substr(kPackageEnd) == ".pd" ? EntryKind::domains : EntryKind::table;
}

const char* shm_load_status_text(int status) {
    switch (status) {
        case kShmAdded: return "is loaded";
        case kShmAddedAgain: return "Reload dump";
        case kShmPresent: return "was loaded";
        case kShmAddFailed: return "not loaded";
        case kShmReplaceFailed: return "can't be reloaded";
        default: return "<Unknown status>";
    }
}

/// A combination that is refused leaves none.
bool choose_combination(const std::string& line) {
    const std::string combination = line.substr(kPackagePrefix.size());
    const bool fits = combination.size() <= kMaxCombinationLength;
    if (!fits) std::fprintf(stderr, "Length of '%s' exceeds max for Package Combination\n", combination.c_str());
    ShmSetPacComb(fits ? combination : "");
    return fits;
}

int shmload_entry(EntryKind kind, const std::string& line) {
    if (kind == EntryKind::domains) return qpd_load_domain_file_into_shm(line);
    return kind == EntryKind::table ? qpd_load_table_into_shm(line) : shmload_object(line);
}

void load_entries(al_stream& table, std::stop_token stop, bool report) {
    std::string heading;  // the last combination, until an entry under it has been reported
    for (std::string line; !stop.stop_requested() && sgets_crlf(line, table);) {
        line.resize(trim_right(line).size());
        const EntryKind kind = shmload_entry_kind(line);
        if (kind == EntryKind::comment) continue;
        if (kind == EntryKind::package_combination) {
            if (choose_combination(line)) heading = line + '\n';
        } else if (const int status = shmload_entry(kind, line); report && status < 0) {
            std::fprintf(stderr, "%s%s \t %s\n", heading.c_str(), line.c_str(), shm_load_status_text(status));
            heading.clear();
        }
    }
}

void shmload_tss_error(TssErrorKind kind, std::string_view message) {
    const std::string text(message);
    if (kind != TssErrorKind::kFatal) {
        log_mesg(kArea, 0, "Error while reading TSS data: %s", text.c_str());
        return;
    }
    log_mesg(kArea, 0,
             "The Shared Memory Manager is not started, because a fatal error occurred while reading TSS data: %s",
             text.c_str());
    std::_Exit(EXIT_FAILURE);  // the other threads still use what an orderly exit would destroy
}

void load_locales() {
    use_shared_locales();
    TSSset_error_handler(shmload_tss_error);
    TSSload_locales_shared(false);
}

}  // namespace

int shmload_run(std::stop_token stop, bool report) {
    ShmSetAlloc(shm_brk);
    ShmInitGlobals();

    const std::string name = "lib/srdd_tab" + al_version_text();
    const StreamPtr table = al_qrv_path_list(name);
    if (!table) log_mesg(kArea, 0, "Error in reading '%s': Error %d", name.c_str(), errno);

    qpd_init_shared_dd(shm_brk);
    al_read_datecurr();
    if (ShmInitNodes(table.get()) < 0) return -1;
    load_locales();
    if (table) load_entries(*table, stop, report);
    return 0;
}

}  // namespace tarv
