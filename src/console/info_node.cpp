/*
 * Keeps the text rows that a parent node lists and reuses them from one build to the next. A build
 * needs begin, then add for each row in order, then drop_unused; insert_into hands the counted
 * rows to the console, and a row that changes in place posts its own redraw.
 */
#include "console/info_node.h"

#include "console/actions.h"

namespace tarv::console {

InfoNode::InfoNode(Node* parent, std::string name, std::optional<std::string> value, std::optional<std::string> details)
    : Node(parent), value_(std::move(value)), details_(std::move(details)) {
    set_display_name(std::move(name));
    init_result_row(*this);
}

Guid InfoNode::node_type() const {
    return {0x3B01B990, 0x0251, 0x11D2, {0x81, 0x3E, 0x00, 0x80, 0x5F, 0xF9, 0x8C, 0xCF}};
}

std::optional<std::string> InfoNode::column_text(int32_t column) const {
    switch (column) {
        case 0: return display_name();
        case 1: return value_;
        case 2: return details_;
        default: return std::nullopt;
    }
}

void InfoNode::update(Console* console, std::optional<std::string> name, std::optional<std::string> value,
                      std::optional<std::string> details) {
    bool changed = false;
    if (name && *name != display_name()) {
        set_display_name(std::move(*name));
        changed = true;
    }
    // A text that is not given keeps the old one, so an update cannot clear a value.
    for (auto [given, kept] : {std::pair{&value, &value_}, {&details, &details_}}) {
        if (*given && *given != *kept) {
            *kept = std::move(*given);
            changed = true;
        }
    }
    if (changed && console && parent()) UpdateItemAction(*parent(), *this).post(*console, *parent());
}

void InfoRows::add(Node* parent, Console* console, std::string name, std::optional<std::string> value,
                   std::optional<std::string> details) {
    // count_ is the next place: with three rows kept, the first three adds update rows 0 to 2 and
    // the fourth appends.
    if (count_ < rows_.size()) {
        rows_[count_]->update(console, std::move(name), std::move(value), std::move(details));
    } else {
        rows_.push_back(std::make_unique<InfoNode>(parent, std::move(name), std::move(value), std::move(details)));
    }
    ++count_;
}

void InfoRows::insert_into(ResultData& data) const {
    for (size_t index = 0; index < count_; ++index) {
        // Inserts a copy; only success writes the new id back to the row.
        ResultItem item = rows_[index]->result_item();
        if (succeeded(data.insert_item(item))) rows_[index]->result_item().id = item.id;
    }
}

void InfoRows::drop_unused() {
    // Destroying a row also takes its cookie out of the live nodes.
    if (rows_.size() > count_) rows_.resize(count_);
}

}  // namespace tarv::console
