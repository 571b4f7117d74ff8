// console/pages/environment_page.h
#pragma once

#include <string>

#include "console/pages/property_page.h"

namespace tarv::console {

/// "Environment": the variables that the registry holds for an environment, each set or deleted at once, after which
/// the environment's file of variable settings is written anew.
class EnvironmentPage final : public PropertyPage {
public:
    /// Makes the environment, in its registry view, the current one.
    EnvironmentPage(NotifyHandle handle, std::string environment, int registry_view);

    bool on_set_active() override;
    void on_control(int32_t control, ControlEvent event) override;

    static constexpr int32_t kList = 217, kGroup = 254, kName = 1000, kValue = 1005, kSet = 218, kDelete = 219;

private:
    void fill();
    void take_row();
    void store(bool remove);
    int flags() const;

    std::string environment_;
    int view_;
    bool columns_ = false;
};

}  // namespace tarv::console
