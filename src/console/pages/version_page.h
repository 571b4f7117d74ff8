// console/pages/version_page.h
#pragma once

#include <string>

#include "console/pages/property_page.h"

namespace tarv::console {

/// "Version": the programs and libraries of an environment's installation, with their file versions, word sizes,
/// times of their last change and, for programs, the processors that the environment allows them. A program's row
/// opens the affinity dialog for it on a machine of several processors.
class VersionPage final : public PropertyPage {
public:
    /// Makes the environment, in its registry view, the current one. This page gives the sheet's handle back.
    VersionPage(NotifyHandle handle, std::string environment, int registry_view);

    bool on_set_active() override;
    void on_control(int32_t control, ControlEvent event) override;

    const std::string& last_program() const { return last_program_; }

    static constexpr int32_t kList = 214;

private:
    void fill();
    void add_files(const std::string& directory, bool programs, int32_t& row);
    void open_affinity();

    std::string environment_;
    int view_;
    std::string last_program_;
    bool columns_ = false;
};

/// "32-bit", "64-bit" or "unknown", from the file's header.
std::string_view word_size_of(const std::string& path);
/// The version of a file as its English table holds it; empty when it has none.
std::string file_version_of(const std::string& path);
/// A time as the list shows it: the short date right-aligned in 10 places, a blank and the time without seconds,
/// in local time.
std::string local_date_time(int64_t seconds);

}  // namespace tarv::console
