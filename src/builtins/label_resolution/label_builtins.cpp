/*
 * Offers label lookup, lookup key conversion and the list of a package's VRCs to programs as
 * built-ins. The two resolving built-ins share one template, which checks the array arguments,
 * describes them in a label_request and calls resolve_labels. Ordinary arrays are filled in place,
 * while multi-language arrays work on a compact copy that copy_back returns to them. An argument
 * of the wrong type fails the call, whereas an array that is too short only gives -1.
 */
#include "builtins/label_resolution/label_builtins.h"

#include <cstring>
#include <optional>

#include "builtins/label_resolution/resolution.h"
#include "builtins/label_resolution/vrc_chains.h"
#include "builtins/labels/label_timing.h"
#include "util/lookup_keys.h"
#include "vm/debug_flags.h"
#include "vm/messages.h"
#include "vm/settings.h"
#include "vm/values/multi_language.h"

namespace tarv::builtins {
namespace {

// Argument positions count from 0: 8 and 9 are the found heights and widths, 11 to 13 the wanted
// heights, wanted widths and flags. The loop in resolve relies on this order.
constexpr int kLabels = 7;  // the first array argument
constexpr int kFallbacks = 10;
constexpr int kKeys = 14;
constexpr int kContexts = 15;
// Also the result when the arguments from kKeys on are needed but were not given.
constexpr int kTooShort = -1;

/// A string array argument as the resolver takes it: its elements in place, or, for a multi-language array, a
/// compact copy of their texts without their headers.
struct StringArray {
    mir_symbol* symbol = nullptr;
    char* data = nullptr;
    // Bytes of text in one element. In a multi-language array this is less than the element's
    // length, which includes the header.
    int32_t width = 0;
    size_t elements = 0;
    std::optional<std::string> compact;

    // Writes the texts back behind their headers; does nothing for an ordinary array. Element 2 is
    // read at 2 * width in the copy and written at 2 * stride plus the header size, so the headers
    // stay untouched.
    void copy_back() {
        if (!compact) return;
        const size_t stride = symbol->length;
        for (size_t i = 0; i < elements; ++i) {
            std::memcpy(symbol->contents + i * stride + kMlHeaderSize, compact->data() + i * static_cast<size_t>(width),
                        static_cast<size_t>(width));
        }
        mlsym_free(*symbol);
    }
};

// Points straight at the program's array, so numbers the resolver writes need no copying back.
struct LongArray {
    int32_t* data = nullptr;
    size_t elements = 0;
};

// On a wrong argument the error is already set on the call when nothing is returned; the caller
// only has to return kFailed.
std::optional<StringArray> string_array(BuiltinCall& call, int index) {
    mir_symbol& array = call.arg(index);
    if (!array.has(sym::ARRAY)) {
        static_cast<void>(call.fail("%s", mr_text(MR_NOTARRAY)));
        return std::nullopt;
    }
    // The characters of a string count as a dimension of their own, so a plain list of strings has
    // 2, where a list of LONGs has 1.
    if (!array.has(sym::STRING) || array.dims != 2 || !array.contents) {
        static_cast<void>(call.fail("%s", mr_text(MR_TYPEMIS)));
        return std::nullopt;
    }
    StringArray out{&array, array.contents, static_cast<int32_t>(array.length), 0, std::nullopt};
    const size_t bytes = storage_from(array).size();
    // Elements of length 0 give an array of no elements instead of a division by zero.
    out.elements = array.length ? bytes / array.length : 0;
    // The length test keeps the width from falling below 0 when an element is too short to hold a
    // header.
    if (mir_is_ml_symbol(array) && array.length >= kMlHeaderSize) {
        out.width = static_cast<int32_t>(array.length - kMlHeaderSize);
        std::string compact;
        for (size_t i = 0; i < out.elements; ++i) {
            compact.append(array.contents + i * array.length + kMlHeaderSize, static_cast<size_t>(out.width));
        }
        out.compact = std::move(compact);
        out.data = out.compact->data();
    }
    return out;
}

std::optional<LongArray> long_array(BuiltinCall& call, int index) {
    mir_symbol& array = call.arg(index);
    if (!array.has(sym::ARRAY)) {
        static_cast<void>(call.fail("%s", mr_text(MR_NOTARRAY)));
        return std::nullopt;
    }
    if (!array.has(sym::LONG) || array.dims != 1 || !array.contents) {
        static_cast<void>(call.fail("%s", mr_text(MR_TYPEMIS)));
        return std::nullopt;
    }
    // The element count comes from the storage: 40 bytes make 10 LONGs.
    return LongArray{reinterpret_cast<int32_t*>(array.contents), storage_from(array).size() / sizeof(int32_t)};
}

// The slot needs size + 1 bytes, because the closing zero comes on top of size; longer text is
// cut.
void copy_text(char* slot, size_t size, std::string_view text) {
    const size_t length = std::min(text.size(), size);
    text.copy(slot, length);
    slot[length] = '\0';
}

// Tells how the arguments from kKeys on are read: one array of lookup keys, or an array of codes
// and one of contexts.
enum class Variant { kLookupKey, kCodePair };

template <Variant kVariant>
BuiltinResult resolve(BuiltinCall& call) {
    label_timing_switch(settings().time_session_starts);
    label_request request;
    copy_text(request.language, 1, call.string_arg(0));
    copy_text(request.package, 2, call.string_arg(1));
    copy_text(request.version, 4, call.string_arg(2));
    copy_text(request.release, 2, call.string_arg(3));
    copy_text(request.customer, 4, call.string_arg(4));
    request.mode = static_cast<uint32_t>(call.long_arg(5));
    request.count = call.long_arg(6);
    // A negative count becomes 0 here; converted directly it would turn into a huge number and
    // make every array look too short.
    const size_t count = static_cast<size_t>(std::max(request.count, 0));
    // Collects arrays that are too short without returning at once, so that a wrong type in a
    // later argument still fails the call.
    bool failed = false;

    std::optional<StringArray> labels = string_array(call, kLabels);
    if (!labels) return BuiltinResult::kFailed;
    std::optional<LongArray> longs[6];
    std::optional<StringArray> fallbacks;
    for (int index = kLabels + 1; index < kKeys; ++index) {
        if (index == kFallbacks) {
            fallbacks = string_array(call, index);
            if (!fallbacks) return BuiltinResult::kFailed;
            failed = failed || fallbacks->elements < count;
            continue;
        }
        // Positions 8, 9, 11, 12 and 13 go to slots 0, 1, 3, 4 and 5. Slot 2 belongs to the
        // fallbacks, which are strings, and stays empty.
        std::optional<LongArray>& array = longs[index - kLabels - 1];
        array = long_array(call, index);
        if (!array) return BuiltinResult::kFailed;
        failed = failed || array->elements < count;
    }
    failed = failed || labels->elements < count;
    request.text_width = labels->width;
    request.texts = labels->data;
    request.heights = longs[0]->data;
    request.widths = longs[1]->data;
    request.fallback_width = fallbacks->width;
    request.fallbacks = fallbacks->data;
    request.wanted_heights = longs[3]->data;
    request.wanted_widths = longs[4]->data;
    request.flags = longs[5]->data;

    std::optional<StringArray> keys;
    int32_t result = kTooShort;
    // This mode needs no keys, so arguments from kKeys on are neither required nor checked.
    if (request.mode & kLabelsFromNowhere) {
        if (!failed) result = resolve_labels(request);
    } else if constexpr (kVariant == Variant::kLookupKey) {
        // The prototype leaves these arguments open, so their presence has to be tested before
        // they are read; without them the result stays -1.
        if (call.argc() > kKeys) {
            keys = string_array(call, kKeys);
            if (!keys) return BuiltinResult::kFailed;
            failed = failed || keys->elements < count;
            request.key_width = keys->width;
            request.keys = keys->data;
            if (!failed) result = resolve_labels(request);
        }
    } else {
        if (call.argc() > kContexts) {
            keys = string_array(call, kKeys);
            if (!keys) return BuiltinResult::kFailed;
            const std::optional<LongArray> contexts = long_array(call, kContexts);
            if (!contexts) return BuiltinResult::kFailed;
            failed = failed || keys->elements < count;
            request.code_width = keys->width;
            request.codes = keys->data;
            request.contexts = contexts->data;
            // The contexts are measured only here; too few of them give the same -1 as any other
            // short array.
            if (!failed && contexts->elements >= count) result = resolve_labels(request);
        }
    }
    // Also reached when nothing was resolved; the copy then still holds the array's own texts.
    labels->copy_back();
    // A signed byte on purpose: the resolver's 255 reaches programs as -1, the same failure as a short array.
    return call.return_long(result == kTooShort ? kTooShort : static_cast<int8_t>(result));
}

BuiltinResult hash(BuiltinCall& call) {
    std::string_view code = call.string_arg(0);
    code = code.substr(0, std::min(code.size(), kLabelCodeMaxLength));
    const std::string key = label_lookupkey_hash(code, static_cast<uint32_t>(call.long_arg(1)), debug_on(dbg::kLts));
    call.put_string(2, key);
    return call.return_long(0);
}

// Takes its arguments in the same order as hash, with the directions turned round: the key at
// position 2 is read, and positions 0 and 1 are written.
BuiltinResult unhash(BuiltinCall& call) {
    std::string_view key = call.string_arg(2);
    key = key.substr(0, std::min(key.size(), kLookupKeyMaxLength));
    const LabelIdentity identity = label_lookupkey_unhash(key);
    call.put_string(0, identity.label_code);
    call.put_long(1, static_cast<int32_t>(identity.context));
    return call.return_long(0);
}

/// A package's entry names at most this many VRCs in at most this many characters; a longer one is refused.
constexpr size_t kMostVrcNames = 127;
constexpr size_t kLongestVrcNames = 1023;

BuiltinResult vrc_names(BuiltinCall& call) {
    constexpr int32_t kNotFound = -1;
    // Only the first two characters of the package are looked up.
    const std::optional<std::string> entry = vrc_path_lookup(call.string_arg(0).substr(0, 2));
    if (!entry) return call.return_long(kNotFound);
    // The names are views into entry, which therefore has to stay alive until the loop below has
    // copied them.
    const std::optional<std::vector<std::string_view>> names = split_vrc_names(*entry);
    if (!names) return call.return_long(kNotFound);
    // Checked after the lookup, so a package without a usable entry gives -1 before the array is
    // looked at.
    std::optional<StringArray> array = string_array(call, 1);
    if (!array) return BuiltinResult::kFailed;
    const size_t width = static_cast<size_t>(array->width);
    // An array with too few elements takes the first names only, and the result is the number
    // written: 5 names and 3 elements give 3. Elements beyond the names are left as they were.
    const size_t count = std::min(names->size(), array->elements);
    for (size_t i = 0; i < count; ++i) {
        // Cut and then padded to the exact width, so each copy fills one whole element and leaves
        // nothing of its former text.
        const std::string element = padded((*names)[i].substr(0, std::min((*names)[i].size(), width)), width);
        element.copy(array->data + i * width, width);
    }
    array->copy_back();
    return call.return_long(static_cast<int32_t>(count));
}

// The arrays are declared as "ref void", which says nothing of their type; this is why
// string_array and long_array check type and dimensions themselves.
constexpr const char* kResolvePrototype =
    "long (const string language(), const string package(), const string version(), const string release(), "
    "const string customer(), long flags, long count, ref void labels, ref void heights, ref void widths, "
    "ref void fallbacks, ref void wanted.heights, ref void wanted.widths, ref void label.flags, ...)";

constexpr builtin_entry kLabelBuiltins[] = {
    {"resolve.labels.by.lookupkey", resolve<Variant::kLookupKey>, kResolvePrototype,
     "Looks up the labels of the lookup keys in the label files into the arrays; the resolution's result, or -1."},
    {"resolve.labels.by.codepair", resolve<Variant::kCodePair>, kResolvePrototype,
     "Looks up the labels of the code pairs in the label files into the arrays; the resolution's result, or -1."},
    {"lookupkey.hash", hash, "long (const string label.code(), long context, ref string key())",
     "lookupkey.hash(label, context, key) puts the lookup key of the label code and context into key; 0."},
    {"lookupkey.unhash", unhash, "long (ref string label.code(), ref long context, const string key())",
     "lookupkey.unhash(label, context, key) puts the label code and context of the lookup key into the variables; 0."},
    {"rdi.vrc.path", vrc_names, "long (const string package(), ref void names)",
     "rdi.vrc.path(package, names) puts the VRCs of the package's path, from its own on, into the elements of the "
     "STRING array; their number, or -1 when the path has no entry for the package or names more than 127 VRCs or "
     "1,023 characters."},
};

}  // namespace

// The length limit applies to the whole entry, colons included: "a:b:c" counts as 5 characters and
// 3 names. The views returned point into the caller's text.
std::optional<std::vector<std::string_view>> split_vrc_names(std::string_view entry) {
    if (entry.size() > kLongestVrcNames) return std::nullopt;
    // An empty entry is a valid one with no names, so rdi.vrc.path returns 0 for it and not -1.
    if (entry.empty()) return std::vector<std::string_view>();
    std::vector<std::string_view> names = split(entry, ':');
    if (names.size() > kMostVrcNames) return std::nullopt;
    return names;
}

BuiltinFamily label_builtins() {
    return {"labels", kLabelBuiltins};
}

}  // namespace tarv::builtins
