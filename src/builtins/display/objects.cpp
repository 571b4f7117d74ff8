/*
 * Lets a 4GL program create, change, query and destroy display objects through calls that list
 * attributes and values in pairs. A RequestShape says where the object, parent, type and first
 * pair stand among the arguments; begin_request opens the message, the pairs are added to it, and
 * DsSendMessage sends it off. Create, change and destroy then return at once, while get and query
 * have their call run again until the reply is there and gfx_store_reply writes it into the
 * arguments. DsDataTypeOfAttribute decides how a value is read, sent and stored, so the switches
 * over its types have to be kept in step. DsSetAttribute names no message, so nothing else may
 * begin one between begin_request and the send.
 */
#include "builtins/display/objects.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

#include "builtins/display/arglists.h"
#include "display/codec.h"
#include "display/diagnostics.h"
#include "display/dispatch.h"
#include "display/main_windows.h"
#include "display/startup.h"
#include "display/vocabulary.h"
#include "display/waits.h"
#include "vm/builtin.h"
#include "vm/machine.h"
#include "vm/messages.h"
#include "vm/settings.h"
#include "vm/values/multi_language.h"

namespace tarv::builtins {
namespace {

using ds_attr::DsNargList;
using ds_attr::DsNobjectType;
using ds_attr::DsNparent;
using ds_attr::DsNwindowName;

// The attribute type that send_entry passes over: such an entry is neither sent nor reported,
// while a type it does not know fails the call.
constexpr int32_t kTypeNone = 7;
/// A text taken from an argument is read through a buffer of this size, its NUL included.
constexpr size_t kTextBuffer = 8192;

/// The link knows the initial process as 0.
int32_t link_pid(const mir_process& process) {
    // The initial process is recognised by its address, not by its number. Requests, reply slots
    // and event lists are all looked up under the result, so using process.pid directly could miss
    // what belongs to that process.
    return &process == machine().root.get() ? 0 : process.pid;
}

// The types whose value may be followed by a third argument with the number of elements.
// walk_pairs relies on this to find where the next pair starts.
bool has_count(int32_t type) {
    return type == DS_TYPE_DATA || type == DS_TYPE_LONG_ARRAY || type == DS_TYPE_POINT_ARRAY;
}

// The file and line reported are those of this helper, so the function name passed in is what
// points to the place of the error.
void internal_error(const char* function) {
    ds_keyword_message(__FILE__, __LINE__, function, kDsLevelError, ds_text_keyword(DS_INTERR).data(),
                       ds_text(DS_INTERR));
}

/// What one request holds until it is sent: the copies of its texts, which must not move.
class RequestTexts {
public:
    // The pointer must hold until the message is sent. Adding at the end of a deque leaves its
    // elements where they are, so earlier pointers stay good; in a vector, growth would move the
    // strings, and short ones keep their characters inside the string object.
    const char* keep(std::string_view text) { return texts_.emplace_back(text).c_str(); }

private:
    std::deque<std::string> texts_;
};

/// The array of a type 6 or 8 attribute, checked: a LONG array of `dimensions` dimensions that has data.
std::span<int32_t> checked_array(BuiltinCall& call, mir_symbol& array, int dimensions) {
    // On failure the span is empty and the call is marked as failed. A caller has to test
    // call.failed(), since the span alone does not say why it is empty.
    if (!array.has(sym::ARRAY)) {
        static_cast<void>(call.fail("%s", MR_NOTARRAY));
        return {};
    }
    if (!array.has(sym::LONG) || array.dims != dimensions || !array.contents) {
        static_cast<void>(call.fail("%s", MR_TYPEMIS));
        return {};
    }
    const std::span<char> bytes = symbol_bytes(array);
    // The span covers the variable's own storage, not a copy: what gfx_store_attribute writes into
    // it is in the variable. Its length is in longs, so 40 bytes give 10 values.
    return {reinterpret_cast<int32_t*>(bytes.data()), bytes.size() / sizeof(int32_t)};
}

/// The values that one point of a two-dimensional array has: the count of its innermost dimension.
int32_t point_size(const mir_symbol& array) {
    // Dimension 0 is the innermost one, 2 for an array of x and y pairs. It reads the dimensions
    // without a test, so checked_array has to come first; the lower limit of 1 lets the result be
    // used as a divisor.
    return std::max((*array.dimensions)[0].count, 1);
}

/// Clears what a dirty string holds after its NUL, unless it is blank-padded.
void clean_text(mir_symbol& variable) {
    if (!variable.has(sym::DIRTY_SYM)) return;
    // The mark is taken off in either case; a blank-padded string keeps its contents and merely
    // stops counting as dirty.
    variable.flags &= ~sym::DIRTY_SYM;
    if (!variable.has(sym::FIXED)) mir_symbol_pad_strings(variable);
}

/// An entry whose value does not fit its attribute's type is not sent; the caller is told.
void entry_misfit(const ArglistEntry& entry) {
    DS_REPORT("arglist_send_entry", kDsLevelError, ds_text(DS_UNKNOWNDATA), entry.attribute);
}

// Adds one entry of an argument list to the open message. The value comes from one of three
// places: a variable the entry refers to, data behind a pointer, or the entry's own number and
// bytes. A value of the wrong kind is reported and left out while the rest of the request goes on;
// an unknown attribute type fails the call.
void send_entry(BuiltinCall& call, ArglistEntry& entry, RequestTexts& texts) {
    const int32_t type = DsDataTypeOfAttribute(entry.attribute);
    const int32_t id = entry.attribute;
    const mir_symbol* const variable = entry.refers_to_variable() ? entry.variable : nullptr;
    std::span<const char> stored(entry.bytes.data(), entry.bytes.size());
    // The variable is read now, so the request carries what it holds at the time of sending and
    // not what it held when the entry was made.
    if (variable) stored = symbol_bytes(*variable);
    switch (type) {
        case DS_TYPE_INT:
        case DS_TYPE_LONG:
            if (variable) {
                if (!variable->has(sym::kNumber)) return entry_misfit(entry);
                DsSetAttribute(id, get_lval(*variable));
            } else if (entry.refers_to_data()) {
                // The entry's flags tell what the pointer leads to. A double has to be brought
                // down to a long first, because the attribute carries a 32-bit number.
                DsSetAttribute(id, entry.flags & sym::DOUBLE
                                       ? truncated_to_long(*reinterpret_cast<const double*>(entry.data))
                                       : *reinterpret_cast<const int32_t*>(entry.data));
            } else {
                // The number flag may be set on an array entry too, where it describes the
                // elements, so arrays are ruled out separately.
                if (!(entry.flags & sym::kNumber) || (entry.flags & sym::ARRAY)) return entry_misfit(entry);
                DsSetAttribute(id, entry.number);
            }
            return;
        case DS_TYPE_STRING:
            if (!(entry.flags & sym::STRING)) return entry_misfit(entry);
            // A variable's text is copied so that it ends in a NUL and stays put; the entry's own
            // bytes are sent from where they lie, so the list must not change before
            // DsSendMessage.
            DsSetAttribute(id, variable ? texts.keep(get_sval(*variable)) : entry.bytes.data());
            return;
        case DS_TYPE_DATA: {
            if (!(entry.flags & sym::STRING)) return entry_misfit(entry);
            if (variable) {
                const std::string_view text = get_sval(*variable);
                DsSetAttribute(id, texts.keep(text), static_cast<int32_t>(text.size()));
            } else {
                // Data goes with an explicit length and is not measured by its NUL, so zero bytes
                // inside it are kept.
                DsSetAttribute(id, entry.bytes.data(), entry.length);
            }
            return;
        }
        case DS_TYPE_SHORT_ARRAY:
        case DS_TYPE_LONG_ARRAY:
        case DS_TYPE_POINT_ARRAY: {
            // For a reference both sides are checked: the entry must be meant as an array and the
            // variable must be one.
            if (!(entry.flags & sym::ARRAY) || (variable && !variable->has(sym::ARRAY))) return entry_misfit(entry);
            const size_t width = type == DS_TYPE_SHORT_ARRAY ? sizeof(int16_t) : sizeof(int32_t);
            // The count is in elements, not bytes: 24 bytes are 12 shorts or 6 longs. Points are
            // counted by their longs as well, so three x and y pairs give 6, not 3.
            DsSetAttribute(id, stored.data(), static_cast<int32_t>(stored.size() / width));
            return;
        }
        case kTypeNone: return;
        default: static_cast<void>(call.fail(ds_text(DS_UNKNOWNDATA), id)); return;
    }
}

/// A list named in a request that sends values; none is a fatal error.
Arglist* request_list(BuiltinCall& call, int32_t number) {
    // Sending needs the list's values, so a number without a list fails the call here; the get and
    // store paths look the list up themselves and pass over a missing one.
    Arglist* const list = call.process().extension<ArglistTable>().find(number);
    if (!list) static_cast<void>(call.fail(MR_NOARGLIST, call.process().pid));
    return list;
}

/// Walks the pairs from `first`: visit(attribute, type, position of the value, whether a count follows) answers
/// whether it consumed the count.
template <class Visit>
void walk_pairs(BuiltinCall& call, int first, Visit visit) {
    // Runs while an attribute still has a value after it, so a lone attribute at the end is
    // ignored. With first = 1 and three arguments, the pair at 1 and 2 is visited, p becomes 3 and
    // the walk ends. A failed call stops it before the next pair.
    for (int p = first; call.has_arg(p + 1) && !call.failed();) {
        const int32_t attribute = call.long_arg(p);
        // Attribute 0 and, unless the setting is on, window names are skipped together with their
        // value. The step is fixed at 2, so no count is expected after them.
        if (attribute == 0 || (attribute == DsNwindowName && !settings().unique_window_names)) {
            p += 2;
            continue;
        }
        const int32_t type = DsDataTypeOfAttribute(attribute);
        // The count is offered to the visitor only if the type takes one and an argument is there.
        // For data at position 2 the value is at 3, the count at 4 and the next attribute at 5.
        const bool counted = has_count(type) && call.has_arg(p + 2);
        p += visit(attribute, type, p + 1, counted) ? 3 : 2;
    }
}

// Adds the pairs of a create, change or query call to the open message. A number or text of the
// wrong kind is left out without a word, while a wrong array, an unknown list or an unknown
// attribute fails the call, so the caller must look at call.failed() before sending.
void gfx_set_attributes(BuiltinCall& call, int first, RequestTexts& texts) {
    walk_pairs(call, first, [&](int32_t attribute, int32_t type, int at, bool counted) {
        mir_symbol& value = call.arg(at);
        switch (type) {
            case DS_TYPE_INT:
            case DS_TYPE_LONG:
                if (value.has(sym::kNumber)) DsSetAttribute(attribute, get_lval(value));
                return false;
            case DS_TYPE_STRING:
                // Every text is sent; the request's limit of attributes holds them all.
                if (value.has(sym::STRING)) {
                    const std::string_view text = get_sval(value);
                    // At most 8191 bytes are kept, which leaves room for the NUL within
                    // kTextBuffer.
                    DsSetAttribute(attribute, texts.keep(text.substr(0, kTextBuffer - 1)));
                }
                return false;
            case DS_TYPE_DATA: {
                if (!value.has(sym::STRING) || !counted) return false;
                clean_text(value);
                const std::string_view text = get_sval(value);
                // The caller's count is held between 0 and the text's length: for a text of 5
                // bytes, 9 becomes 5 and -1 becomes 0. The text is cleaned beforehand, so the
                // length is that of the cleaned string.
                const int32_t count = std::clamp<int32_t>(call.long_arg(at + 1), 0, static_cast<int32_t>(text.size()));
                DsSetAttribute(attribute, texts.keep(text.substr(0, static_cast<size_t>(count))), count);
                return true;
            }
            case DS_TYPE_LONG_ARRAY:
            case DS_TYPE_POINT_ARRAY: {
                if (!counted) return false;
                const bool points = type == DS_TYPE_POINT_ARRAY;
                const std::span<int32_t> values = checked_array(call, value, points ? 2 : 1);
                if (call.failed()) return true;
                const int64_t per_count = points ? point_size(value) : 1;
                // The argument counts points, the message counts longs. Three points of two values
                // ask for 6 longs, and an array of just 4 cuts that to 4. The product is formed in
                // 64 bits because a large count times the point size could overflow 32.
                const int64_t wanted = std::max<int64_t>(call.long_arg(at + 1), 0) * per_count;
                const auto count = static_cast<int32_t>(std::min<int64_t>(wanted, static_cast<int64_t>(values.size())));
                // The array is sent from the variable's own storage, so the variable must stay as
                // it is until DsSendMessage.
                DsSetAttribute(attribute, values.data(), count);
                return true;
            }
            case DS_TYPE_ARG_LIST:
                if (Arglist* const list = request_list(call, get_lval(value))) {
                    list->for_each([&](ArglistEntry& entry) {
                        // After a failure the remaining entries are passed over, so the first
                        // error is not followed by others.
                        if (!call.failed()) send_entry(call, entry, texts);
                    });
                }
                return false;
            // Short arrays end up here as well: send_entry can send them from an argument list,
            // but they are not accepted as a direct argument.
            default: static_cast<void>(call.fail(MR_NOATTRIBUTE, attribute, call.process().pid)); return false;
        }
    });
}

// In a get request the attribute's number is what counts; the value is a filler that matches the
// argument form DsSetAttribute expects for the type.
void gfx_request_attribute(int32_t attribute) {
    switch (DsDataTypeOfAttribute(attribute)) {
        case DS_TYPE_INT:
        case DS_TYPE_LONG: DsSetAttribute(attribute, 0); break;
        case DS_TYPE_STRING: DsSetAttribute(attribute, ""); break;
        case DS_TYPE_DATA: DsSetAttribute(attribute, "", 0); break;
        case DS_TYPE_LONG_ARRAY:
        case DS_TYPE_POINT_ARRAY: DsSetAttribute(attribute, nullptr, 0); break;
        default: internal_error("gfx_get_object"); break;
    }
}

// The get counterpart of gfx_set_attributes: it names the attributes wanted and does not read the
// variables that will receive them.
void gfx_request_attributes(BuiltinCall& call, int first) {
    walk_pairs(call, first, [&](int32_t attribute, int32_t type, int at, bool counted) {
        if (type == DS_TYPE_ARG_LIST) {
            // An unknown list asks for nothing.
            if (Arglist* const list = call.process().extension<ArglistTable>().find(call.long_arg(at))) {
                list->for_each([](ArglistEntry& entry) { gfx_request_attribute(entry.attribute); });
            }
            return false;
        }
        gfx_request_attribute(attribute);
        // The count argument is stepped over here and filled in later by gfx_store_reply. Both
        // walks must take the same steps, or the values would land in the wrong arguments.
        return counted;
    });
}

}  // namespace

// Storing what a reply or an event brings.

const DsAttribute* AttributeSource::find(int32_t id) const {
    // An empty source and a missing attribute both give null, so callers need a single test for
    // "nothing received".
    const int index = entries.empty() ? -1 : ds_attr_index(entries, id, count);
    return index < 0 ? nullptr : &entries[static_cast<size_t>(index)];
}

AttributeSource reply_source(const mir_process& process) {
    // Without a reply slot the source is empty, and storing from it finds no attribute instead of
    // failing.
    const ds_reply_slot* const slot = ds_find_reply_slot(link_pid(process));
    if (!slot) return {};
    return {slot->attributes.entries, slot->count};
}

// Wraps the attributes of the process's event in the same form as a reply, so gfx_store_attribute
// can store from either.
AttributeSource event_source(const mir_process& process) {
    const DsAttributeList* const list = DsGetProcEventAttributes(link_pid(process));
    if (!list) return {};
    return {list->entries, list->count};
}

// Stores one received attribute in a variable and returns the number that a count argument gets: 4
// for a number, 1 for a text, the bytes copied for data, the longs or points copied for an array.
// The result is -1 when the variable does not fit or a number or text was not received; the
// variable is then left alone.
int32_t gfx_store_attribute(BuiltinCall& call, mir_symbol& variable, int32_t id, const AttributeSource& source) {
    const DsAttribute* const attribute = source.find(id);
    switch (DsDataTypeOfAttribute(id)) {
        case DS_TYPE_INT:
        case DS_TYPE_LONG:
            if (!variable.has(sym::kNumber) || !attribute) return -1;
            put_lval(variable, attribute->number);
            return 4;
        case DS_TYPE_STRING:
            if (!variable.has(sym::STRING) || !attribute) return -1;
            put_sval(variable, attribute->text());
            return 1;
        case DS_TYPE_DATA: {
            if (!variable.has(sym::STRING)) return -1;
            clean_text(variable);
            const std::span<const uint8_t> data = attribute ? attribute->bytes() : std::span<const uint8_t>();
            // The variable's length is the limit: 25 bytes received for a variable of 10 copy 10.
            // When fewer arrive, just those bytes are overwritten, and the returned size tells how
            // many are new.
            const size_t size = std::min<size_t>(variable.length, data.size());
            // Data that was not received counts as empty, so the result is 0 here and not the -1
            // of numbers and texts.
            if (size == 0 || !variable.contents) return 0;
            std::memcpy(variable.contents, data.data(), size);
            // The copy goes straight into the contents without put_sval, so the write has to be
            // passed on explicitly.
            mlsym_propagate_write(variable);
            return static_cast<int32_t>(size);
        }
        case DS_TYPE_LONG_ARRAY:
        case DS_TYPE_POINT_ARRAY: {
            const bool points = DsDataTypeOfAttribute(id) == DS_TYPE_POINT_ARRAY;
            const std::span<int32_t> values = checked_array(call, variable, points ? 2 : 1);
            if (call.failed()) return -1;
            const size_t per_point = points ? static_cast<size_t>(point_size(variable)) : 1;
            // An array without room for one whole point takes nothing.
            if (values.size() / per_point == 0) return -1;
            const std::span<const int32_t> received = attribute ? attribute->longs() : std::span<const int32_t>();
            // The room is rounded down to whole points before it is compared with what came. Five
            // pairs hold 10 longs; if 6 arrive, 6 are copied and the result is 3 points.
            const size_t count = std::min(values.size() / per_point * per_point, received.size());
            std::copy_n(received.begin(), count, values.begin());
            return static_cast<int32_t>(points ? count / 2 : count);
        }
        default: internal_error("gfx_get_object"); return -1;
    }
}

namespace {

// The argument list's side of storing: the value goes to the variable or data the entry refers to,
// or into the entry itself. No count is handed back; for the entry's own bytes, entry.length takes
// that place.
void store_entry(BuiltinCall& call, ArglistEntry& entry, const AttributeSource& source) {
    if (entry.refers_to_variable()) {
        // The variable is as good as an argument, but a data attribute gives no count.
        static_cast<void>(gfx_store_attribute(call, *entry.variable, entry.attribute, source));
        return;
    }
    const DsAttribute* const attribute = source.find(entry.attribute);
    switch (DsDataTypeOfAttribute(entry.attribute)) {
        case DS_TYPE_INT:
        case DS_TYPE_LONG:
            if (!(entry.flags & sym::kNumber) || !attribute) return;
            // The flag that send_entry reads decides here too how wide the write through the
            // pointer is; a double receives the long converted.
            if (entry.refers_to_data()) {
                if (entry.flags & sym::DOUBLE) {
                    *reinterpret_cast<double*>(entry.data) = attribute->number;
                } else {
                    *reinterpret_cast<int32_t*>(entry.data) = attribute->number;
                }
            } else {
                entry.number = attribute->number;
            }
            return;
        case DS_TYPE_STRING: {
            if (!(entry.flags & sym::STRING) || !attribute) return;
            // A longer text makes the entry grow.
            const std::string_view text = attribute->text();
            entry.bytes.assign(text.begin(), text.end());
            entry.bytes.push_back('\0');
            // For a text the length includes the NUL, so "abc" gives 4; for data, below, three
            // bytes give 3.
            entry.length = static_cast<int32_t>(entry.bytes.size());
            return;
        }
        case DS_TYPE_DATA: {
            if (!(entry.flags & sym::STRING)) return;
            const std::span<const uint8_t> data = attribute ? attribute->bytes() : std::span<const uint8_t>();
            // Data that did not arrive empties the entry, while a missing number or text leaves
            // the old value in place.
            entry.bytes.assign(data.begin(), data.end());
            entry.length = static_cast<int32_t>(data.size());
            return;
        }
        case DS_TYPE_LONG_ARRAY:
        case DS_TYPE_POINT_ARRAY: {
            const std::span<const int32_t> received = attribute ? attribute->longs() : std::span<const int32_t>();
            const auto* const bytes = reinterpret_cast<const char*>(received.data());
            // The received longs replace the entry's bytes whatever their former size, and the
            // length is in bytes: 3 longs give 12.
            entry.bytes.assign(bytes, bytes + received.size_bytes());
            entry.length = static_cast<int32_t>(received.size_bytes());
            return;
        }
        default: internal_error("gfx_get_object"); return;
    }
}

// Walks the same arguments as the request did and fills them from the process's reply, so it may
// run only once the reply is there. An argument list is looked up again by its number and passed
// over if it is gone.
void gfx_store_reply(BuiltinCall& call, int first) {
    const AttributeSource source = reply_source(call.process());
    walk_pairs(call, first, [&](int32_t attribute, int32_t type, int at, bool counted) {
        if (type == DS_TYPE_ARG_LIST) {
            if (Arglist* const list = call.process().extension<ArglistTable>().find(call.long_arg(at))) {
                list->for_each([&](ArglistEntry& entry) {
                    if (!call.failed()) store_entry(call, entry, source);
                });
            }
            return false;
        }
        const int32_t stored = gfx_store_attribute(call, call.arg(at), attribute, source);
        // The argument after the variable receives the result of the store, for instance 0 for
        // data that was not received or -1 for data whose variable is no string. After a failure
        // nothing is written.
        if (counted && !call.failed()) call.put_long(at + 1, stored);
        return counted;
    });
}

/// How a request names its object and where its pairs begin.
struct RequestShape {
    DsMessageType type;
    int minimum;         // arguments, below which nothing is sent
    int object_at;       // -1: the next object number
    int parent_at = -1;  // DsNparent
    int class_at = -1;   // DsNobjectType
    // Whether the parent goes into the message ahead of the type. It makes a difference only for
    // shapes that have both.
    bool parent_first = false;
    int first_pair = 0;
};

/// Starts the request and adds its fixed attributes; the object's number.
int32_t begin_request(BuiltinCall& call, const RequestShape& shape) {
    // New numbers are drawn on this side, so a create call can return its object's number without
    // waiting for the display server.
    const int32_t object = shape.object_at < 0 ? ds_next_object_id() : call.long_arg(shape.object_at);
    // The attributes set from here on belong to this message, hence the fixed ones and the pairs
    // can be added only after it.
    DsBeginRequest(shape.type, link_pid(call.process()), object);
    if (shape.parent_first && shape.parent_at >= 0) DsSetAttribute(DsNparent, call.long_arg(shape.parent_at));
    if (shape.class_at >= 0) DsSetAttribute(DsNobjectType, call.long_arg(shape.class_at));
    if (!shape.parent_first && shape.parent_at >= 0) DsSetAttribute(DsNparent, call.long_arg(shape.parent_at));
    return object;
}

/// Create, change and destroy: the request is sent, and left to the stream to flush. The object's number, or 0.
int32_t send_request(BuiltinCall& call, const RequestShape& shape) {
    // Tested before the message is begun, so a call with too few arguments leaves nothing half
    // built.
    if (call.argc() < shape.minimum) return 0;
    // Has to live until after DsSendMessage, as the message may point to the texts it holds.
    RequestTexts texts;
    const int32_t object = begin_request(call, shape);
    gfx_set_attributes(call, shape.first_pair, texts);
    // A failure among the pairs drops the whole request: what was added so far is not sent.
    if (call.failed()) return 0;
    DsSendMessage();
    return object;
}

// The positions are template arguments, so each use yields a plain function that the table can
// hold. Two arguments, the type and the parent, are the minimum, and the pairs may be missing.
template <DsMessageType kType, int kClassAt, int kParentAt, bool kParentFirst, int kFirstPair>
BuiltinResult create(BuiltinCall& call) {
    const RequestShape shape{kType, 2, -1, kParentAt, kClassAt, kParentFirst, kFirstPair};
    return call.return_long(send_request(call, shape));
}

// Here the caller picks the number: parent, number and type stand at 0, 1 and 2, and the pairs
// start at 3. The number returned is the one passed in.
BuiltinResult create_sub_object_by_id(BuiltinCall& call) {
    const RequestShape shape{DsMessageType::CreateSubObject, 3, 1, 0, 2, true, 3};
    return call.return_long(send_request(call, shape));
}

// Serves destroy as well as change, which is why the minimum is a parameter. destroy.object(5) has
// one argument and its pairs would start at 1, so the walk finds none and the request names just
// the object.
template <DsMessageType kType, int kObjectAt, int kParentAt, int kFirstPair, int kMinimum>
BuiltinResult change(BuiltinCall& call) {
    const RequestShape shape{kType, kMinimum, kObjectAt, kParentAt, -1, true, kFirstPair};
    static_cast<void>(send_request(call, shape));
    return call.return_nothing();
}

/// Get and query: sent on the first run, then awaited while other processes run.
template <DsMessageType kType, int kObjectAt, int kParentAt, int kFirstPair, bool kQuery>
BuiltinResult ask(BuiltinCall& call) {
    mir_process& process = call.process();
    // Without a client nothing can answer.
    if (!call.is_reentry() && (call.argc() < 2 || !ds_link_up())) return call.return_long(0);
    // The minimum is 0 because this path does not go through send_request; the number of arguments
    // was tested above, on the first run.
    const RequestShape shape{kType, 0, kObjectAt, kParentAt, -1, true, kFirstPair};
    // The function passed in builds and sends the request. Its texts live inside it, up to and
    // past the send, and are not needed while the reply is awaited.
    const int32_t status = ds_await_reply(link_pid(process), process, [&] {
        RequestTexts texts;
        begin_request(call, shape);
        // A query sends the values the arguments hold now, a get sends fillers. Both store the
        // answer into the same arguments, so a query replaces the values it asked with.
        kQuery ? gfx_set_attributes(call, kFirstPair, texts) : gfx_request_attributes(call, kFirstPair);
        if (!call.failed()) DsSendMessage();
    });
    // Comes before the status is looked at, because building the request can fail the call, and
    // then there is no reply to wait for.
    if (call.failed()) return BuiltinResult::kFailed;
    // Status 0 means that the reply is still out and 1 that it can be stored. Any other value is
    // an error: the call returns 0 and the variables are not touched.
    if (status == 0) return call.repeat();
    if (status != 1) return call.return_long(0);
    gfx_store_reply(call, kFirstPair);
    return call.return_long(1);
}

using enum DsMessageType;

// The numbers are argument positions, -1 meaning that there is none. change<ChangeSubObject, 1, 0,
// 2, 2> has the object at 1, the parent at 0, pairs from 2 and at least 2 arguments; create takes
// the type's position first, then the parent's. The signatures are open, so the handlers check the
// arguments themselves.
constexpr builtin_entry kObjectBuiltins[] = {
    {"create.object", create<CreateObject, 0, 1, false, 2>, "long (...)",
     "create.object(type, parent, attribute, value, ...) asks the display server to make an object of the type under "
     "the parent, with the attribute and value pairs (a value may be an argument list); returns the new object's "
     "number, 0 with fewer than two arguments. An unknown attribute ends the process."},
    {"change.object", change<ChangeObject, 0, -1, 1, 2>, "void (...)",
     "change.object(object, attribute, value, ...) sends the object's new attribute values; nothing is sent with fewer "
     "than two arguments."},
    {"get.object", ask<GetObject, 0, -1, 1, false>, "long (...)",
     "get.object(object, attribute, variable, ...) asks for the attributes and, while other processes run, waits for "
     "the reply, which it stores into the variables (or into the reference entries of an argument list); 1, or 0 for "
     "an error reply (the variables stay as they were) or fewer than two arguments."},
    {"query.object", ask<QueryObject, 0, -1, 1, true>, "long (...)",
     "As get.object, with a QueryObject request: the display server answers what it would give the object."},
    {"destroy.object", change<DestroyObject, 0, -1, 1, 1>, "void (long object)",
     "destroy.object(object) tells the display server to destroy the object."},
    {"create.sub.object", create<CreateSubObject, 1, 0, true, 2>, "long (...)",
     "create.sub.object(parent, type, attribute, value, ...) makes a sub-object of the type in the parent; returns its "
     "number, 0 with fewer than two arguments."},
    {"create.sub.object.by.id", create_sub_object_by_id, "long (...)",
     "create.sub.object.by.id(parent, number, type, attribute, value, ...) makes a sub-object with the number given; "
     "returns that number, 0 with fewer than three arguments."},
    {"change.sub.object", change<ChangeSubObject, 1, 0, 2, 2>, "void (...)",
     "change.sub.object(parent, sub.object, attribute, value, ...) sends the sub-object's new attribute values; "
     "nothing is sent with fewer than two arguments."},
    {"get.sub.object", ask<GetSubObject, 1, 0, 2, false>, "long (...)",
     "As get.object for a sub-object: get.sub.object(parent, sub.object, attribute, variable, ...)."},
    {"query.sub.object", ask<QuerySubObject, 1, 0, 2, true>, "long (...)",
     "As query.object for a sub-object: query.sub.object(parent, sub.object, attribute, variable, ...)."},
    {"destroy.sub.object", change<DestroySubObject, 1, 0, 2, 2>, "void (...)",
     "destroy.sub.object(parent, sub.object) tells the display server to destroy the sub-object."},
};

}  // namespace

// Exposes the table, which is otherwise private to this unit, as one family; its static storage
// keeps the rows valid for as long as the program runs.
BuiltinFamily object_builtins() {
    return {"display objects", kObjectBuiltins};
}

}  // namespace tarv::builtins
