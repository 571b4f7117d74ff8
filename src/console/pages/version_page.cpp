#include "console/pages/version_page.h"

#include <ctime>
#include <thread>

#include "console/affinity_dialog.h"
#include "console/pages/page_resources.h"
#include "console/resources.h"
#include "env/settings/registry.h"
#include "env/system/version_records.h"
#include "platform/file.h"
#include "platform/library.h"
#include "util/strings.h"

namespace tarv::console {

namespace {

constexpr uint16_t kMachineX86 = 3;
constexpr uint16_t kMachineX64 = 62;
constexpr uint32_t kExecutableBits = 0111;

bool is_program_file(const platform::FileStatus& status) {
    return status.is_regular() && (status.mode & kExecutableBits) != 0;
}

}  // namespace

std::string_view word_size_of(const std::string& path) {
    const std::optional<uint16_t> machine = platform::machine_of_file(path);
    if (machine == kMachineX86) return "32-bit";
    if (machine == kMachineX64) return "64-bit";
    return "unknown";
}

std::string file_version_of(const std::string& path) {
    const auto bytes = platform::read_file(path);
    if (!bytes) return {};
    const VersionBlock block = parse_version_block(*bytes);
    const std::string english = version_table_name(kDefaultTranslation);
    for (const VersionRecord& record : block.records) {
        if (record.table == english && record.name == "FileVersion") return record.value;
    }
    return {};
}

std::string local_date_time(int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!::localtime_r(&time, &local)) return {};
    char date[64];
    char clock[64];
    std::strftime(date, sizeof date, "%x", &local);
    std::strftime(clock, sizeof clock, "%H:%M", &local);
    return formatted("%10s %s", date, clock);
}

VersionPage::VersionPage(NotifyHandle handle, std::string environment, int registry_view)
    : PropertyPage(std::move(handle), page_dialog(page_res::kVersionDialog), resources().text(res::kVersionTitle),
                   true),
      environment_(std::move(environment)),
      view_(registry_view) {
    reg_set_env_name(environment_);
    reg_set_env_view(view_);
}

bool VersionPage::on_set_active() {
    fill();
    return true;
}

void VersionPage::fill() {
    PageWindow& page = window();
    page.clear_items(kList);
    if (!columns_) {
        const ListColumn columns[] = {{page_text(page_res::kColumnName), 100, ColumnFormat::left},
                                      {page_text(page_res::kColumnVersion), 50, ColumnFormat::left},
                                      {page_text(page_res::kColumnType), 50, ColumnFormat::left},
                                      {page_text(page_res::kColumnDateTime), 100, ColumnFormat::left},
                                      {page_text(page_res::kColumnAffinity), 50, ColumnFormat::left}};
        page.set_columns(kList, columns);
        columns_ = true;
    }
    if (environment_.empty()) return;
    // The affinities are read from the current environment, which another sheet or node may have changed.
    reg_set_env_name(environment_);
    reg_set_env_view(view_);
    const std::optional<std::string> root = reg_query_value(environment_, "", "QRV", view_ == 0 ? kRegView64 : view_);
    if (!root || root->empty()) return;
    int32_t row = 0;
    add_files(*root + "/bin", true, row);
    add_files(*root + "/bin", false, row);
    add_files(*root + "/shlib", false, row);
}

void VersionPage::add_files(const std::string& directory, bool programs, int32_t& row) {
    const auto names = platform::list_directory(directory);
    if (!names) return;
    for (const std::string& name : *names) {
        const std::string path = directory + "/" + name;
        const auto status = platform::file_status(path);
        if (!status || !status->is_regular()) continue;
        const bool library = name.ends_with(".so");
        if (programs ? library || !is_program_file(*status) : !library) continue;
        std::string affinity;
        if (programs) {
            if (const std::optional<uint64_t> mask = reg_get_process_affinity(name)) {
                affinity = formatted("%llx", static_cast<unsigned long long>(*mask));
            }
        }
        const std::string cells[] = {name, file_version_of(path), std::string(word_size_of(path)),
                                     local_date_time(status->modified), affinity};
        window().add_item(kList, cells);
        ++row;
    }
}

void VersionPage::on_control(int32_t control, ControlEvent event) {
    if (control == kList && event == ControlEvent::double_clicked) open_affinity();
}

void VersionPage::open_affinity() {
    PageWindow& page = window();
    const int32_t row = page.selection(kList);
    if (row < 0) return;
    // The affinity column is filled, if only with nothing, for programs alone: those of bin that are no library.
    const std::string name = page.item_text(kList, row, 0);
    const std::string path = reg_query_value(environment_, "", "QRV", view_ == 0 ? kRegView64 : view_).value_or("");
    const auto status = platform::file_status(path + "/bin/" + name);
    if (name.ends_with(".so") || !status || !is_program_file(*status)) return;
    last_program_ = name;
    const int processors = static_cast<int>(std::thread::hardware_concurrency());
    if (processors < 2) return;
    const std::unique_ptr<Page> dialog = make_affinity_dialog(name, processors);
    page.run_dialog(*dialog);
    fill();
}

}  // namespace tarv::console
