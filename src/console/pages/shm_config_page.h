// console/pages/shm_config_page.h
#pragma once

#include <string>

#include "console/pages/property_page.h"
#include "console/service_node.h"
#include "service/shm_config.h"

namespace tarv::console {

/// "Shared Memory Config": an environment's shared memory settings, how much of its shared memory is used, and a
/// request to the server to load the memory now.
class ShmConfigPage final : public PropertyPage {
public:
    ShmConfigPage(NotifyHandle handle, std::string environment, ServiceNode& node, TarvManSnapIn& snap_in);

    bool on_set_active() override;
    void on_control(int32_t control, ControlEvent event) override;
    bool on_apply() override;

    const ShmConfig& config() const { return config_; }

    static constexpr int32_t kSystemAddress = 256, kStartAddress = 1007, kMaxSize = 1014, kMaxSizeArrows = 1016,
                             kLoadAtStartup = 1020, kLoad = 114, kLoadUser = 1022, kLogAll = 107, kLogErrors = 109,
                             kSilent = 111, kUsed = 1000, kMaintainTimer = 1024;
    static constexpr int32_t kLowestSize = 1, kHighestSize = 2015, kUserLimit = 8;

private:
    /// Makes the environment current and attaches to its shared memory, silently: 0 or -1.
    int attach();
    void show_config();
    void show_start_address();
    void read_dialog();
    /// The first unusable value, shown and focused; true when there is none.
    bool validate();
    /// Writes every value; false after the first failure was shown.
    void write_config();

    std::string environment_;
    ServiceNode& node_;
    TarvManSnapIn& snap_in_;
    ShmConfig config_;
};

}  // namespace tarv::console
