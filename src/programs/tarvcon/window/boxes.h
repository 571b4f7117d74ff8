#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/host.h"

class QWidget;

namespace tarv::tarvcon {

class RenderedDialog;

struct ShownBox {
    std::string caption;
    std::string text;
    console::BoxStyle style;
    console::BoxAnswer answer = console::BoxAnswer::none;
};

/// What the host shows of its own accord, kept for whoever watches it: the boxes in their order, and, where a test
/// answers in the user's place, its answers to boxes and modal dialogs.
struct HostHooks {
    std::vector<ShownBox> boxes;
    std::function<console::BoxAnswer(const ShownBox& box)> answer_box;
    /// Given the drawn and initialised dialog; returns what it ends with, unless the dialog ended itself.
    std::function<int32_t(RenderedDialog& dialog)> run_dialog;
};

/// The host's hooks; a test may replace them whole.
HostHooks& host_hooks();

/// A message box over `parent`.
console::BoxAnswer show_box(QWidget* parent, std::string_view text, std::string_view caption, console::BoxStyle style);

}  // namespace tarv::tarvcon
