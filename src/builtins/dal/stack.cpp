#include "builtins/dal/stack.h"

#include "vm/fatal.h"

namespace tarv::builtins {

DalPosition DalPosition::first(dal_descriptor& dal) {
    DalPosition position(dal);
    position.next();
    return position;
}

DalPosition DalPosition::last(dal_descriptor& dal) {
    DalPosition position(dal);
    position.field_ = static_cast<int32_t>(dal.fields.size());
    position.previous();
    return position;
}

void DalPosition::next() {
    if (is_on_element() && element_ + 1 < std::ssize(field().elements)) {
        ++element_;
    } else if (field_ < std::ssize(dal_->fields)) {
        ++field_;
        element_ = 0;
    }
}

void DalPosition::previous() {
    if (element_ > 0) {
        --element_;
    } else if (field_ >= 0 && --field_ >= 0) {
        element_ = static_cast<int32_t>(field().elements.size()) - 1;
    }
}

bool dal_stack::select(DalPosition position) {
    top().selected = position;
    if (position.is_on_element()) variables.dal_current_field(position.field(), position.element_index());
    return position.is_on_element();
}

dal_stack* filled_dal_stack(mir_process& process) {
    dal_stack* const stack = process.extensions.find<dal_stack>();
    if (stack && !stack->entries.empty()) return stack;
    mir_fatal("DAL stack is empty");
    return nullptr;
}

}  // namespace tarv::builtins
