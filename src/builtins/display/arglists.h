// Argument lists: attributes of the display server with their values, built once by a 4GL process and sent as one
// attribute (DsNargList) of the object requests. An entry holds a copy of a value, or refers to a variable, which
// then receives what a reply brings for its attribute.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "vm/builtin_registry.h"
#include "vm/process/extension.h"

namespace tarv {
struct mir_symbol;
}

namespace tarv::builtins {

struct ArglistEntry {
    int32_t attribute = 0;
    uint32_t flags = 0;  // of the value that was added; a copy has POINTER cleared
    int32_t length = 0;  // bytes held, the NUL of a text or array included; -1 for a reference to a variable
    int32_t dims = 0;
    bool by_reference = false;
    int32_t number = 0;              // a copied number
    std::vector<char> bytes;         // a copied text or array, `length` bytes
    mir_symbol* variable = nullptr;  // a reference to a variable
    char* data = nullptr;            // a reference to a number that lies in other data

    bool refers_to_variable() const { return by_reference && length < 0; }
    bool refers_to_data() const { return by_reference && length >= 0; }
};

class Arglist {
public:
    static constexpr size_t kBuckets = 23;

    explicit Arglist(int32_t number) : number_(number) {}

    int32_t number() const { return number_; }
    ArglistEntry* find(int32_t attribute);
    /// At the head of its bucket's chain.
    void insert(ArglistEntry entry);
    bool remove(int32_t attribute);
    /// By bucket (attribute modulo 23), newest first within one.
    void for_each(const std::function<void(ArglistEntry&)>& visit);
    size_t size() const;

private:
    static size_t bucket_of(int32_t attribute);

    int32_t number_;
    std::array<std::vector<ArglistEntry>, kBuckets> buckets_;  // oldest first
};

/// The lists of a process. Their numbers are never given twice.
struct ArglistTable final : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kOther;

    Arglist* find(int32_t number);

    int32_t last_number = 0;
    std::unordered_map<int32_t, Arglist> lists;
};

BuiltinFamily arglist_builtins();

}  // namespace tarv::builtins
