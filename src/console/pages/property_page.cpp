#include "console/pages/property_page.h"

#include "console/pages/page_resources.h"

namespace tarv::console {

PropertyPage::PropertyPage(NotifyHandle handle, const Dialog& dialog, std::string title, bool frees_handle)
    : handle_(std::move(handle)), dialog_(dialog), title_(std::move(title)), frees_handle_(frees_handle) {}

PropertyPage::~PropertyPage() {
    if (frees_handle_ && handle_) handle_->free();
}

void PropertyPage::on_init(PageWindow& window) {
    window_ = &window;
    on_init_dialog();
}

void PropertyPage::on_control(int32_t, ControlEvent) {}

intptr_t PropertyPage::on_query_siblings(intptr_t, void*) {
    return 0;
}

std::string PropertyPage::field_text(int32_t control) const {
    std::string text = window().text(control);
    if (text.size() <= kFieldBytes) return text;
    size_t end = kFieldBytes;
    // A byte 10xxxxxx continues the character before it.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

BoxAnswer PropertyPage::show_box(std::string_view text, int32_t caption, BoxStyle style) {
    return window_->message_box(text, page_text(caption), style);
}

}  // namespace tarv::console
