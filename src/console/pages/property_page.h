// console/pages/property_page.h
#pragma once

#include <string>

#include "console/host.h"

namespace tarv::console {

/// The base of every page of the snap-in's sheets: its dialog resource, its tab's text and the sheet's notify handle.
/// Exactly one page of each sheet is made to give the handle back, which it does when it is destroyed. Until the
/// host draws the page, it has no window, and its handlers that need one are not called.
class PropertyPage : public Page {
public:
    PropertyPage(NotifyHandle handle, const Dialog& dialog, std::string title, bool frees_handle);
    ~PropertyPage() override;

    const Dialog& dialog() const override { return dialog_; }
    std::string_view title() const override { return title_; }
    void on_init(PageWindow& window) override;
    void on_control(int32_t control, ControlEvent event) override;
    bool on_set_active() override { return true; }
    bool on_kill_active() override { return true; }
    bool on_apply() override { return true; }
    void on_reset() override {}
    bool on_query_cancel() override { return true; }
    intptr_t on_query_siblings(intptr_t code, void* data) override;

    const NotifyHandle& notify_handle() const { return handle_; }

protected:
    /// The dialog is drawn; the page fills it.
    virtual void on_init_dialog() {}
    PageWindow& window() { return *window_; }
    const PageWindow& window() const { return *window_; }
    bool has_window() const { return window_ != nullptr; }
    /// A box owned by the page, captioned with the text of that number.
    BoxAnswer show_box(std::string_view text, int32_t caption, BoxStyle style);
    /// The text of an edit field as the registry and the settings take it: at most `kFieldBytes` bytes, cut before a
    /// character that would not fit whole.
    std::string field_text(int32_t control) const;
    static constexpr size_t kFieldBytes = 259;

private:
    NotifyHandle handle_;
    const Dialog& dialog_;
    std::string title_;
    bool frees_handle_;
    PageWindow* window_ = nullptr;
};

}  // namespace tarv::console
