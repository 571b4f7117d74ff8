// Reading the mapping file, and the mapping that this process has taken from it.

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "db/common/company_map.h"
#include "db/common/company_store.h"
#include "env/files/directories.h"
#include "env/log/log.h"
#include "ipc/host.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {
namespace {

// A filled key with empty specs is a normal loaded state: there was no mapping file, or a conflict
// made its content void.
struct ProcessMapping {
    std::string key;  // empty until it is loaded
    CompanySpecs specs;
};

/// Loaded once, and again after the process's state is forgotten.
ProcessMapping& process_mapping() {
    static ProcessMapping& mapping = forgettable(*new ProcessMapping);
    return mapping;
}

/// Collects all the conflicts of a file in one message.
class ConflictReport {
public:
    ConflictReport() = default;
    ConflictReport(const ConflictReport&) = delete;
    ~ConflictReport() {
        // The message stays open from the first conflict until this object dies, so it must
        // outlive the reading of the last line. A copy would end the same message twice, hence the
        // deleted copy constructor.
        if (started_) log_mesg_end();
    }

    void add(const std::string& line, int16_t physical, int16_t logical) {
        if (!std::exchange(started_, true)) {
            log_mesg_start("Inconsistent company mapping", 0);
            log_printf("Log_mesg: Company mapping $QRV/lib/compnr%s will be ignored.\n", al_version_text().c_str());
        }
        // The reason comes from the text that the last compnr_add_mapping left behind, so a
        // conflict has to be added here before another pair is tried.
        log_printf("\n%s (phys = %03d, log = %03d):\n%s.", line.c_str(), physical, logical, compnr_error_text());
    }

    bool empty() const { return !started_; }

private:
    bool started_ = false;
};

/// Blanks may come first, and anything after. A field without a number names no company.
std::optional<int16_t> company_in(std::string_view field) {
    field = trim_left(field);
    // Only the leading digits are parsed: " 100 main" gives 100, while "main" and "-5" leave an
    // empty text and so no company.
    return parse_integer<int16_t>(field.substr(0, field.find_first_not_of("0123456789")));
}

void read_line(const std::string& line, CompanySpecs& specs, ConflictReport& conflicts) {
    std::string_view rest = line;
    // The spec gets its map before the numbers are looked at, so a line without a physical company
    // still leaves a spec with an empty map.
    compnr_map& map = compnr_spec_map(specs, take_field(rest, ':'));
    const std::optional<int16_t> physical = company_in(take_field(rest, ':'));
    if (!physical) return;
    // The line "tccom:100:200,300" maps the logical companies 200 and 300 onto the physical
    // company 100. Reading goes on after a conflict, so that one message can name them all.
    for (const std::string_view field : split(rest, ',')) {
        const std::optional<int16_t> logical = company_in(field);
        if (logical && compnr_add_mapping(map, *physical, *logical, MappingMode::reading) < 0) {
            conflicts.add(line, *physical, *logical);
        }
    }
}

// UTC gives processes with different time zones the same text, and so the same key, for one file.
// Time 0 becomes "700101 00:00:00".
std::string utc_text(std::time_t time) {
    std::tm utc{};
    gmtime_r(&time, &utc);
    return formatted("%02d%02d%02d %02d:%02d:%02d", utc.tm_year % 100, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                     utc.tm_min, utc.tm_sec);
}

CompanySpecs specs_for(const std::string& key, al_stream* file) {
    if (std::optional<CompanySpecs> shared = compnr_shm_find(key)) return std::move(*shared);
    if (!file) return {};
    // A file with a conflict turns into empty specs. compnr_shm_store does not keep those, so
    // another process reads the file again and logs the conflict itself. The result of storing is
    // ignored because this process keeps its own copy either way.
    CompanySpecs specs = compnr_read_map_file(*file).value_or(CompanySpecs());
    compnr_shm_store(key, specs);
    return specs;
}

}  // namespace

std::optional<CompanySpecs> compnr_read_map_file(al_stream& file) {
    sseek(file, 0, SEEK_SET);
    CompanySpecs specs;
    ConflictReport conflicts;
    for (std::string line; sgets_crlf(line, file);) {
        if (!line.empty() && !line.starts_with('#')) read_line(line, specs, conflicts);
    }
    if (!conflicts.empty()) return std::nullopt;
    // Inheritance waits until the whole file is read. Otherwise a package's pair could reach a
    // module before the module's own line, which would then be refused as a conflict.
    compnr_inherit_maps(specs);
    return specs;
}

int compnr_load_map() {
    ProcessMapping& mapping = process_mapping();
    if (!mapping.key.empty()) return 0;
    const std::string host = ipc_get_computer_name();
    // Without a host name the key stays empty, so the next call tries again; until then the specs
    // are empty and companies map onto themselves. The failure of sfstat below leaves the same
    // state, but returns -1.
    if (host.empty()) return 0;

    const StreamPtr file = al_qrv_path_list("lib/compnr" + al_version_text());
    const std::optional<FileStatus> status = file ? sfstat(*file) : std::nullopt;
    if (file && !status) return -1;
    // The modification time is part of the key, so a process that loads a changed file does not
    // pick up the shared mapping of the older one. The key must be set before specs_for, which
    // searches and stores under it.
    mapping.key = get_qrv_dir() + '@' + host + ' ' + (status ? utc_text(status->modified) : "no-time");
    mapping.specs = specs_for(mapping.key, file.get());
    return 0;
}

const CompanySpecs& compnr_specs() {
    // A failed load is not reported here: the caller then gets empty specs, which act as the
    // identity.
    compnr_load_map();
    return process_mapping().specs;
}

const compnr_map& compnr_find_map(std::string_view name) {
    return compnr_find_map(compnr_specs(), name);
}

const std::string& compnr_map_key_get() {
    compnr_load_map();
    return process_mapping().key;
}

void compnr_dump() {
    constexpr const char* kHeading = "\n-- compnr environment = '%s'";
    // Nothing is loaded for the dump, so before the first use of the mapping the key and the specs
    // print as empty.
    const ProcessMapping& mapping = process_mapping();
    std::printf("\n==== company numbers: internal data ====\n** SHARED MEMORY **");
    bool shared = false;
    for (const std::string& key : compnr_shm_keys()) {
        std::printf(kHeading, key.c_str());
        if (key == mapping.key) {
            std::printf("\n\t<<< USED BY THIS PROCESS >>>\n");
            shared = true;
        }
        compnr_print(compnr_shm_find(key).value_or(CompanySpecs()));
    }
    // The process's own copy is printed only when its key is not among the shared ones, for
    // instance after a failed store or with empty specs.
    if (shared) return;
    std::printf("\n** PROCESS USES LOCAL DATA  **");
    std::printf(kHeading, mapping.key.c_str());
    compnr_print(mapping.specs);
    std::printf("\n");
}

}  // namespace tarv
