#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "console/host.h"
#include "programs/tarvcon/window/rendered_dialog.h"

class QPushButton;
class QTabWidget;

namespace tarv::tarvcon {

/// A property sheet: the pages that the module gives, one tab each, drawn when first shown, with OK, Cancel and
/// Apply. Apply is enabled while a page has marked itself changed. The pages are destroyed with the sheet.
class PropertySheet : public QDialog, public console::PageSink, public PageOwner {
public:
    PropertySheet(QWidget* parent, const QString& title);
    ~PropertySheet() override;

    console::Result add_page(std::unique_ptr<console::Page> page) override;
    size_t page_count() const { return pages_.size(); }
    /// The drawn page at `index`; it is drawn when it is not yet.
    RenderedDialog& page(size_t index);
    size_t shown() const { return shown_; }
    /// As the user clicks a tab; false when the page shown refused to be left or the new one to be shown.
    bool show_page(size_t index);
    /// Every drawn page's apply in order: false, and that page shown, at the first that refuses.
    bool apply();
    /// OK: apply, and close when that succeeds.
    bool press_ok();
    void press_cancel();
    bool apply_enabled() const;

    void mark_changed(RenderedDialog& page, bool changed) override;
    intptr_t query_siblings(intptr_t code, void* data) override;
    void end_dialog(int32_t) override {}

private:
    struct Entry {
        std::unique_ptr<console::Page> page;
        RenderedDialog* drawn = nullptr;
        QWidget* tab = nullptr;
        bool changed = false;
    };

    void draw(Entry& entry);
    void update_apply();

    QTabWidget* tabs_;
    QPushButton* apply_;
    std::vector<Entry> pages_;
    size_t shown_ = 0;
    bool switching_ = false;
};

}  // namespace tarv::tarvcon
