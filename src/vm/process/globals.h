#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The global variables of the current process, by name. An unknown name reads as 0 or the empty text, and assigning
// to it does nothing.

namespace tarv {

struct mir_symbol;
class ProcessGlobals;

mir_symbol* mir_find_global(std::string_view name);

int32_t get_global_lval(std::string_view name);
std::string global_symbol_value(std::string_view name);
void put_global_lval(std::string_view name, int32_t number);
void put_global_sval(std::string_view name, std::string_view text);

/// One global of the current process, sought by name only when the process or its set of globals has changed since
/// the last time. Its value is read anew at each call.
class GlobalByName {
public:
    explicit constexpr GlobalByName(std::string_view name) : name_(name) {}

    mir_symbol* find();
    int32_t lval();

private:
    // Apart, so that the search's registers cost the usual case nothing.
    [[gnu::noinline]] mir_symbol* find_again(const ProcessGlobals& globals);

    std::string_view name_;
    uint64_t version_ = 0;  // no process's globals have it
    mir_symbol* symbol_ = nullptr;
};

}  // namespace tarv
