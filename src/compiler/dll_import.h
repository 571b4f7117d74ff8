#pragma once

#include "compiler/unit.h"

namespace tarv::compiler {

/// Takes prototypes from the DLL objects of a compilation's list, one object at a time.
class DllImport {
public:
    explicit DllImport(Unit& unit) : unit_(unit) {}

    /// Also checks the calls of the functions that it finds. False when all objects have been loaded.
    bool load_next_dll();

private:
    void dll_add_function(const object::Prototype& prototype);
    void dll_add_argument(Function& function, const object::Argument& argument);
    void report_ignored(const Function& function);
    void declare(SymbolRecord& symbol, const object::Declaration& declaration);
    const std::string& dll_name() const { return unit_.symbols.dll_list[next_]; }

    Unit& unit_;
    size_t next_ = 0;
};

}  // namespace tarv::compiler
