/*
 * Shows a module's pages as tabs and carries the user's moves to them: leaving, entering, applying
 * and cancelling. Page 0 is shown as soon as it is added, and shown_ moves only after the new page
 * is drawn and accepts, so once there is a page pages_[shown_] is a drawn one. Tab changes made by
 * the code itself set switching_, which keeps the tab signal from asking the pages again.
 */
#include "programs/tarvcon/window/property_sheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tarv::tarvcon {

PropertySheet::PropertySheet(QWidget* parent, const QString& title) : QDialog(parent), tabs_(new QTabWidget(this)) {
    setWindowTitle(title);
    // Closing destroys the sheet, so it must be created with new and not be used after OK or
    // Cancel has closed it.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    apply_ = buttons->button(QDialogButtonBox::Apply);
    apply_->setEnabled(false);
    layout->addWidget(buttons);
    connect(buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, [this] { press_ok(); });
    connect(buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, [this] { press_cancel(); });
    connect(apply_, &QPushButton::clicked, this, [this] { apply(); });
    // Qt has already moved the tab when this runs, so a refusal is undone by moving it back to the
    // page still in shown_.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (switching_ || index < 0) return;
        const size_t previous = shown_;
        if (!show_page(static_cast<size_t>(index))) {
            switching_ = true;
            tabs_->setCurrentIndex(static_cast<int>(previous));
            switching_ = false;
        }
    });
}

PropertySheet::~PropertySheet() {
    // The drawn pages go first, so that no widget outlives its page; then the pages, each giving back what it holds.
    delete tabs_;
}

console::Result PropertySheet::add_page(std::unique_ptr<console::Page> page) {
    if (!page) return console::Result::null_pointer;
    Entry& entry = pages_.emplace_back();
    entry.page = std::move(page);
    entry.tab = new QWidget(tabs_);
    new QVBoxLayout(entry.tab);
    // Adding the first tab makes it current and emits currentChanged; the guard leaves the first
    // showing to show_page(0) below.
    switching_ = true;
    tabs_->addTab(entry.tab, QString::fromStdString(std::string(entry.page->title())));
    switching_ = false;
    if (pages_.size() == 1) show_page(0);
    return console::Result::ok;
}

void PropertySheet::draw(Entry& entry) {
    if (entry.drawn) return;
    entry.drawn = new RenderedDialog(*entry.page, *this, entry.tab);
    entry.tab->layout()->addWidget(entry.drawn);
    // Runs after drawn is set, so that a page that marks itself changed during on_init is found by
    // mark_changed.
    entry.page->on_init(*entry.drawn);
}

RenderedDialog& PropertySheet::page(size_t index) {
    draw(pages_.at(index));
    return *pages_[index].drawn;
}

bool PropertySheet::show_page(size_t index) {
    if (index >= pages_.size()) return false;
    if (index != shown_ && pages_[shown_].drawn && !pages_[shown_].page->on_kill_active()) return false;
    draw(pages_[index]);
    if (!pages_[index].page->on_set_active()) return false;
    shown_ = index;
    if (tabs_->currentIndex() != static_cast<int>(index)) {
        switching_ = true;
        tabs_->setCurrentIndex(static_cast<int>(index));
        switching_ = false;
    }
    return true;
}

bool PropertySheet::apply() {
    if (pages_.empty()) return true;
    if (!pages_[shown_].page->on_kill_active()) return false;
    for (size_t i = 0; i < pages_.size(); ++i) {
        // A page never drawn has had no on_init, so it is passed over: with pages 0 and 2 drawn of
        // three, page 1 is not asked.
        if (!pages_[i].drawn) continue;
        if (!pages_[i].page->on_apply()) {
            show_page(i);
            return false;
        }
    }
    for (Entry& entry : pages_) entry.changed = false;
    update_apply();
    return true;
}

bool PropertySheet::press_ok() {
    if (!apply()) return false;
    close();
    return true;
}

void PropertySheet::press_cancel() {
    // The drawn pages are all asked before one is reset, so a refusal by the last leaves the
    // others as they were.
    for (Entry& entry : pages_) {
        if (entry.drawn && !entry.page->on_query_cancel()) return;
    }
    for (Entry& entry : pages_) {
        if (entry.drawn) entry.page->on_reset();
    }
    close();
}

bool PropertySheet::apply_enabled() const {
    return apply_->isEnabled();
}

void PropertySheet::mark_changed(RenderedDialog& page, bool changed) {
    for (Entry& entry : pages_) {
        if (entry.drawn == &page) entry.changed = changed;
    }
    update_apply();
}

void PropertySheet::update_apply() {
    bool any = false;
    for (const Entry& entry : pages_) any = any || entry.changed;
    apply_->setEnabled(any);
}

// The first non-zero answer ends the search; the asking page is not left out, and 0 also means
// that nobody answered.
intptr_t PropertySheet::query_siblings(intptr_t code, void* data) {
    for (Entry& entry : pages_) {
        if (!entry.drawn) continue;
        if (const intptr_t answer = entry.page->on_query_siblings(code, data)) return answer;
    }
    return 0;
}

}  // namespace tarv::tarvcon
