#include "vm/process/globals.h"

#include "vm/process/process.h"
#include "vm/values/access.h"

namespace tarv {

mir_symbol* mir_find_global(std::string_view name) {
    return current_process()->find_global(name);
}

int32_t get_global_lval(std::string_view name) {
    const mir_symbol* const global = mir_find_global(name);
    return global ? get_lval(*global) : 0;
}

std::string global_symbol_value(std::string_view name) {
    const mir_symbol* const global = mir_find_global(name);
    return global ? get_bounded_text(*global, SIZE_MAX, 0) : "";
}

void put_global_lval(std::string_view name, int32_t number) {
    if (mir_symbol* const global = mir_find_global(name)) put_lval(*global, number);
}

void put_global_sval(std::string_view name, std::string_view text) {
    if (mir_symbol* const global = mir_find_global(name)) put_sval(*global, text);
}

mir_symbol* GlobalByName::find() {
    const ProcessGlobals& globals = current_process()->globals;
    return globals.version() == version_ ? symbol_ : find_again(globals);
}

mir_symbol* GlobalByName::find_again(const ProcessGlobals& globals) {
    symbol_ = globals.find(name_);
    version_ = globals.version();
    return symbol_;
}

int32_t GlobalByName::lval() {
    const mir_symbol* const global = find();
    return global ? get_lval(*global) : 0;
}

}  // namespace tarv
