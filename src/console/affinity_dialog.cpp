/*
 * Edits a processor mask in which bit n belongs to row n of a list. Opening the dialog reads the
 * program's mask from the registry and draws one row per processor; clicks change only the copy in
 * memory, and Ok writes it back. The window is remembered when the dialog opens, and later steps
 * check it before using it.
 */
#include "console/affinity_dialog.h"

#include <algorithm>

#include "console/resources.h"
#include "env/settings/registry.h"

namespace tarv::console {
namespace {

// Places in the image list that on_init builds, so they must follow its order: kCpuOff first, then
// kCpuOn.
constexpr int32_t kOutside = 0, kInside = 1;

bool holds(uint64_t mask, int processor) {
    return (mask >> processor & 1) != 0;
}

}  // namespace

// The clamp keeps each row number below 64, the width of the mask, so that shifting by it stays
// defined; a negative count gives an empty list.
AffinityDialog::AffinityDialog(std::string program, int processors)
    : program_(std::move(program)), shown_(std::clamp(processors, 0, kMostProcessors)) {}

const Dialog& AffinityDialog::dialog() const {
    return *resources().dialog(res::kAffinityDialog);
}

void AffinityDialog::on_init(PageWindow& window) {
    window_ = &window;
    window.enable(kList, true);
    std::vector<ImageStrip> images;
    // A picture that cannot be loaded leaves an empty strip in its place, so the other one keeps
    // its number.
    for (const int32_t icon : {res::kCpuOff, res::kCpuOn})
        images.push_back(resources().bitmap(icon).value_or(ImageStrip{}));
    window.set_item_images(kList, images);
    window.clear_items(kList);
    const ListColumn column{"#CPU", -1, ColumnFormat::left};
    window.set_columns(kList, {&column, 1});
    mask_ = reg_get_process_affinity(program_).value_or(0);
    for (int processor = 0; processor < shown_; ++processor) {
        const std::string text = "CPU" + std::to_string(processor);
        const int32_t row = window.add_item(kList, {&text, 1});
        window.set_item_image(kList, row, holds(mask_, processor) ? kInside : kOutside);
    }
}

void AffinityDialog::toggle(int32_t row) {
    // A row outside the list changes nothing; below, the row serves as the shift count.
    if (row < 0 || row >= shown_) return;
    mask_ ^= uint64_t{1} << row;
    if (window_) window_->set_item_image(kList, row, holds(mask_, row) ? kInside : kOutside);
}

void AffinityDialog::store() {
    // What is stored is what the rows show, so a bit of a processor beyond them goes; a mask of 0 removes the
    // program's own value.
    mask_ &= shown_ >= kMostProcessors ? ~uint64_t{0} : (uint64_t{1} << shown_) - 1;
    if (!reg_set_process_affinity(program_, mask_)) {
        if (window_) {
            (void)window_->message_box("The affinity mask of " + program_ + " cannot be stored.", dialog().caption,
                                       {BoxIcon::error, BoxButtons::ok});
        }
        return;
    }
    if (window_) window_->end_dialog(0);
}

void AffinityDialog::on_control(int32_t control, ControlEvent event) {
    if (event != ControlEvent::clicked) return;
    if (control == kList && window_) toggle(window_->selection(kList));
    if (control == kOk) store();
    if (control == kCancel && window_) window_->end_dialog(0);
}

std::unique_ptr<Page> make_affinity_dialog(const std::string& program, int processors) {
    return std::make_unique<AffinityDialog>(program, processors);
}

}  // namespace tarv::console
