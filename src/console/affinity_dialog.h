// console/affinity_dialog.h
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "console/host.h"

/// "Change Affinity Mask": the processors on which one program of the current environment may run, one row each, a
/// picture telling whether the program's mask holds it. A click on a row turns it over; "&Ok" stores the mask (none
/// removes the program's own, so that the environment's default applies again) and "&Cancel" stores nothing. At most
/// 64 processors, the bits of the mask. A mask that cannot be stored is reported, and the dialog stays open.
namespace tarv::console {

class AffinityDialog final : public Page {
public:
    AffinityDialog(std::string program, int processors);

    const Dialog& dialog() const override;
    std::string_view title() const override { return {}; }
    void on_init(PageWindow& window) override;
    void on_control(int32_t control, ControlEvent event) override;
    bool on_set_active() override { return true; }
    bool on_kill_active() override { return true; }
    bool on_apply() override { return true; }
    void on_reset() override {}
    bool on_query_cancel() override { return true; }
    intptr_t on_query_siblings(intptr_t, void*) override { return 0; }

    uint64_t mask() const { return mask_; }

    static constexpr int32_t kList = 232, kOk = 242, kCancel = 270;
    static constexpr int kMostProcessors = 64;

private:
    void toggle(int32_t row);
    void store();

    std::string program_;
    int shown_;
    uint64_t mask_ = 0;
    PageWindow* window_ = nullptr;
};

std::unique_ptr<Page> make_affinity_dialog(const std::string& program, int processors);

}  // namespace tarv::console
