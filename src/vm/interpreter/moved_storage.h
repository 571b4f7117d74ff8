#pragma once

#include <memory>

#include "vm/process/process.h"

namespace tarv {

/// For whoever has resized or freed the storage of `variable`, which `old` still describes. Reference parameters and
/// the operands of unfinished statements may point into that storage, and a function's return copies its parameters
/// back. They all follow the variable; a part that it no longer has is left without storage.
void follow_moved_storage(mir_process& process, const mir_symbol& old, const mir_symbol& variable);

/// A copy of a temporary view, such as an element or a part of a string, that outlives the statement that made it, as
/// a variable bound to a statement does. While it lives it follows moved storage as the operands of unfinished
/// statements do, and so is left without storage when the part that it views is gone. It must not outlive the process.
class KeptView {
public:
    KeptView(mir_process& process, const mir_symbol& view);
    KeptView(const KeptView&) = delete;
    KeptView& operator=(const KeptView&) = delete;
    ~KeptView();

    mir_symbol& symbol() { return *symbol_; }

private:
    mir_process& process_;
    std::unique_ptr<mir_symbol> symbol_;
};

}  // namespace tarv
