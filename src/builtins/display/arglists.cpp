#include "builtins/display/arglists.h"

#include <algorithm>
#include <cstring>

#include "display/vocabulary.h"
#include "vm/builtin.h"
#include "vm/diagnostics.h"
#include "vm/messages.h"

namespace tarv::builtins {

size_t Arglist::bucket_of(int32_t attribute) {
    const int32_t bucket = attribute % static_cast<int32_t>(kBuckets);
    return static_cast<size_t>(bucket < 0 ? bucket + static_cast<int32_t>(kBuckets) : bucket);
}

ArglistEntry* Arglist::find(int32_t attribute) {
    std::vector<ArglistEntry>& chain = buckets_[bucket_of(attribute)];
    const auto found = std::ranges::find(chain, attribute, &ArglistEntry::attribute);
    return found == chain.end() ? nullptr : &*found;
}

void Arglist::insert(ArglistEntry entry) {
    buckets_[bucket_of(entry.attribute)].push_back(std::move(entry));
}

bool Arglist::remove(int32_t attribute) {
    std::vector<ArglistEntry>& chain = buckets_[bucket_of(attribute)];
    const auto found = std::ranges::find(chain, attribute, &ArglistEntry::attribute);
    if (found == chain.end()) return false;
    chain.erase(found);
    return true;
}

void Arglist::for_each(const std::function<void(ArglistEntry&)>& visit) {
    for (std::vector<ArglistEntry>& chain : buckets_) {
        for (auto entry = chain.rbegin(); entry != chain.rend(); ++entry) visit(*entry);
    }
}

size_t Arglist::size() const {
    size_t count = 0;
    for (const std::vector<ArglistEntry>& chain : buckets_) count += chain.size();
    return count;
}

Arglist* ArglistTable::find(int32_t number) {
    const auto found = lists.find(number);
    return found == lists.end() ? nullptr : &found->second;
}

namespace {

BuiltinResult create_arglist(BuiltinCall& call) {
    ArglistTable& table = call.process().extension<ArglistTable>();
    const int32_t number = ++table.last_number;
    table.lists.emplace(number, Arglist(number));
    return call.return_long(number);
}

/// The bytes of a value: a string's text, or a number's or an array's storage.
std::span<const char> value_bytes(const mir_symbol& value) {
    if (value.has(sym::STRING)) {
        const std::string_view text = get_sval(value);
        return {text.data(), text.size()};
    }
    const std::span<char> bytes = symbol_bytes(value);
    const size_t size = value.has(sym::ARRAY) ? bytes.size() : std::min(bytes.size(), element_size(value));
    return bytes.first(size);
}

BuiltinResult arglist_add_entry(BuiltinCall& call, bool by_reference) {
    if (call.argc() != 3) return call.return_long(0);
    const int32_t number = call.long_arg(0);
    const int32_t attribute = call.long_arg(1);
    mir_symbol& value = call.arg(2);
    mir_process& process = call.process();
    Arglist* const list = process.extension<ArglistTable>().find(number);
    // An id outside the table is reported by the lookup, and the entry still made.
    if (DsDataTypeOfAttribute(attribute) == DS_TYPE_ARG_LIST) {
        static_cast<void>(call.fail("%s", MR_NESTED_ARGLIST));
        return call.return_long(0);
    }
    if (!list) {
        static_cast<void>(call.fail(MR_NOARGLIST, process.pid));
        return call.return_long(0);
    }
    if (list->find(attribute)) {
        static_cast<void>(call.fail(MR_TYPE_REDECL, attribute, number, process.pid));
        return call.return_long(0);
    }
    ArglistEntry entry{.attribute = attribute, .flags = value.flags, .dims = value.dims};
    const std::span<const char> bytes = value_bytes(value);
    entry.length = static_cast<int32_t>(bytes.size());
    if (by_reference) {
        if (!process.cpu.stack.holds(value)) {
            entry.by_reference = true;
            entry.length = -1;
            entry.variable = &value;
            list->insert(std::move(entry));
            return call.return_long(1);
        }
        if (value.has(sym::POINTER) && value.has(sym::kNumber) && value.contents) {
            entry.by_reference = true;
            entry.data = value.contents;
            list->insert(std::move(entry));
            return call.return_long(1);
        }
        // Any other temporary, a text among them, is kept by value.
    }
    entry.flags &= ~sym::POINTER;
    if (value.has(sym::STRING | sym::ARRAY)) {
        entry.length = static_cast<int32_t>(bytes.size() + 1);
        entry.bytes.assign(bytes.begin(), bytes.end());
        entry.bytes.push_back('\0');
    } else if (value.has(sym::kNumber)) {
        entry.number = get_lval(value);
    }
    list->insert(std::move(entry));
    return call.return_long(1);
}

BuiltinResult add_arg(BuiltinCall& call) {
    return arglist_add_entry(call, false);
}

BuiltinResult add_ref_arg(BuiltinCall& call) {
    return arglist_add_entry(call, true);
}

BuiltinResult delete_arg(BuiltinCall& call) {
    if (call.argc() != 2) return call.return_long(0);
    Arglist* const list = call.process().extension<ArglistTable>().find(call.long_arg(0));
    return call.return_bool(list && list->remove(call.long_arg(1)));
}

/// Of an unknown list, 0, as delete.arg answers.
BuiltinResult destroy_arglist(BuiltinCall& call) {
    if (call.argc() != 1) return call.return_long(0);
    return call.return_bool(call.process().extension<ArglistTable>().lists.erase(call.long_arg(0)) > 0);
}

void arglist_print_entry(ArglistEntry& entry) {
    const DsAttributeRow* const row = ds_attribute_row(entry.attribute);
    if (!row) DsDataTypeOfAttribute(entry.attribute);
    std::string_view text(entry.bytes.data(), entry.bytes.empty() ? 0 : entry.bytes.size() - 1);
    std::span<const char> data(entry.bytes.data(), entry.bytes.size());
    int32_t number = entry.number;
    if (entry.refers_to_variable()) {
        trace_print("Ref to symbol:\n");
        const mir_symbol& variable = *entry.variable;
        if (variable.has(sym::STRING)) text = get_sval(variable);
        data = value_bytes(variable);
        number = get_lval(variable);
    } else if (entry.refers_to_data()) {
        number = entry.flags & sym::DOUBLE ? truncated_to_long(*reinterpret_cast<const double*>(entry.data))
                                           : *reinterpret_cast<const int32_t*>(entry.data);
    }
    if (row) {
        trace_print("Type: %d\n", entry.attribute);
    } else {
        trace_print("Type: %d (unknown)\n", entry.attribute);
    }
    switch (entry.flags) {
        case sym::LONG: trace_print("Long: %d\n", number); break;
        case sym::DOUBLE: trace_print("Double: %d\n", number); break;
        case sym::STRING: trace_print("String: %.*s\n", static_cast<int>(text.size()), text.data()); break;
        case sym::LONG | sym::POINTER: trace_print("Ref long: %d\n", number); break;
        case sym::DOUBLE | sym::POINTER: trace_print("Ref double: %d\n", number); break;
        case sym::LONG | sym::ARRAY: {
            trace_print("Long array:\n");
            const size_t count = data.size() / sizeof(int32_t);
            std::vector<int32_t> values(count);
            std::memcpy(values.data(), data.data(), count * sizeof(int32_t));
            for (size_t i = 0; i < count; ++i) {
                if (entry.dims == 2 && i + 1 < count) {
                    trace_print("%d\t%d\n", values[i], values[i + 1]);
                    ++i;
                } else {
                    trace_print("%d\n", values[i]);
                }
            }
            break;
        }
        case sym::DOUBLE | sym::ARRAY:
        case sym::STRING | sym::ARRAY: break;
        default: {
            trace_print("Unknown type:\n");
            for (const char byte : data) trace_print("%c ", byte);
            trace_print("\n");
            break;
        }
    }
    trace_print("---------------\n");
}

BuiltinResult print_arglist(BuiltinCall& call) {
    if (call.argc() != 1) return call.return_long(0);
    Arglist* const list = call.process().extension<ArglistTable>().find(call.long_arg(0));
    if (!list) {
        static_cast<void>(call.fail(MR_NOARGLIST, call.process().pid));
        return call.return_long(0);
    }
    list->for_each(arglist_print_entry);
    trace_print("---------------\n");
    return call.return_long(1);
}

constexpr builtin_entry kArglistBuiltins[] = {
    {"create.arglist", create_arglist, "long (...)",
     "Makes a new, empty argument list of the process and returns its number: 1 for the first, then one more each time "
     "(numbers are not reused)."},
    {"add.arg", add_arg, "[long] (...)",
     "add.arg(list, attribute, value) puts a copy of the value under the attribute; 1, or 0 with another argument "
     "count. An unknown list, a list as an element of a list, or an attribute already in the list ends the process "
     "with a fatal error."},
    {"add.ref.arg", add_ref_arg, "[long] (...)",
     "add.ref.arg(list, attribute, variable) puts a reference to the variable under the attribute, so that a get or "
     "query request writes the received value into it; an expression is stored by value. Results and errors as "
     "add.arg."},
    {"delete.arg", delete_arg, "[long] (...)",
     "delete.arg(list, attribute) removes the attribute's entry; 1, or 0 when the list or the entry does not exist."},
    {"print.arglist", print_arglist, "[long] (...)",
     "print.arglist(list) writes each entry (attribute, kind and value) to the trace, then a line of dashes; 1, or 0 "
     "with another argument count. An unknown list ends the process."},
    {"destroy.arglist", destroy_arglist, "[long] (...)",
     "destroy.arglist(list) frees the list and its entries; 1, or 0 for an unknown list or another argument count."},
};

}  // namespace

BuiltinFamily arglist_builtins() {
    return {"argument lists", kArglistBuiltins};
}

}  // namespace tarv::builtins
