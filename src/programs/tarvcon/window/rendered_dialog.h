#pragma once

#include <QIcon>
#include <QWidget>
#include <map>
#include <vector>

#include "console/host.h"

namespace tarv::tarvcon {

class RenderedDialog;

/// The sheet or modal dialog that holds a drawn page.
class PageOwner {
public:
    virtual ~PageOwner() = default;
    virtual void mark_changed(RenderedDialog& page, bool changed) = 0;
    virtual intptr_t query_siblings(intptr_t code, void* data) = 0;
    virtual void end_dialog(int32_t result) = 0;
};

/// A page or dialog drawn from its resource. Controls are placed where the resource says, in dialog units of the
/// widget's font, and each control's events reach the page's handler.
class RenderedDialog : public QWidget, public console::PageWindow {
public:
    RenderedDialog(console::Page& page, PageOwner& owner, QWidget* parent = nullptr);

    console::Page& page() { return page_; }
    /// The widget of a control; null for a number the resource lacks.
    QWidget* control(int32_t id) const;
    /// As a user does it: types the text, clicks the button, chooses a row, double-clicks it.
    void type(int32_t control, std::string_view text);
    void click(int32_t control);
    void choose(int32_t control, int32_t row);
    void double_click(int32_t control, int32_t row);
    int32_t focused_control() const { return focus_; }

    std::string text(int32_t control) const override;
    void set_text(int32_t control, std::string_view text) override;
    void set_limit(int32_t control, int32_t characters) override;
    bool checked(int32_t control) const override;
    void set_checked(int32_t control, bool on) override;
    bool enabled(int32_t control) const override;
    void enable(int32_t control, bool on) override;
    void show(int32_t control, bool on) override;
    void set_focus(int32_t control) override;
    void select_text(int32_t control) override;
    void set_range(int32_t control, int32_t lowest, int32_t highest) override;
    void set_tab_stops(int32_t control, std::span<const int32_t> stops) override;
    void set_scroll_width(int32_t control, int32_t widths) override;
    void set_columns(int32_t control, std::span<const console::ListColumn> columns) override;
    void clear_items(int32_t control) override;
    int32_t add_item(int32_t control, std::span<const std::string> cells) override;
    void remove_item(int32_t control, int32_t row) override;
    int32_t item_count(int32_t control) const override;
    std::string item_text(int32_t control, int32_t row, int32_t column) const override;
    void set_item_text(int32_t control, int32_t row, int32_t column, std::string_view text) override;
    int32_t selection(int32_t control) const override;
    void set_selection(int32_t control, int32_t row) override;
    void reserve_items(int32_t control, int32_t rows) override;
    void set_item_images(int32_t control, std::span<const console::ImageStrip> images) override;
    void set_item_image(int32_t control, int32_t row, int32_t image) override;
    void changed() override { owner_.mark_changed(*this, true); }
    void unchanged() override { owner_.mark_changed(*this, false); }
    intptr_t query_siblings(intptr_t code, void* data) override { return owner_.query_siblings(code, data); }
    console::BoxAnswer message_box(std::string_view text, std::string_view caption, console::BoxStyle style) override;
    int32_t run_dialog(console::Page& dialog) override;
    void end_dialog(int32_t result) override { owner_.end_dialog(result); }

private:
    struct Range {
        int32_t lowest = 0;
        int32_t highest = 100;
    };

    QWidget* make_control(const console::Control& control, QPoint base);
    void notify(int32_t control, console::ControlEvent event);
    int32_t buddy_of(int32_t up_down) const;

    console::Page& page_;
    PageOwner& owner_;
    std::map<int32_t, QWidget*> controls_;
    std::map<int32_t, Range> ranges_;
    std::map<int32_t, std::vector<QIcon>> images_;
    int32_t focus_ = -1;
};

/// Pixels for dialog units of a font: a quarter of its average character width across, an eighth of its height down.
QPoint dialog_base_units(const QWidget& widget);

}  // namespace tarv::tarvcon
