#include <cstring>
#include <string>

#include "display/codec.h"
#include "display/diagnostics.h"
#include "display/dispatch.h"
#include "display/structured.h"

namespace tarv {
namespace {

size_t element_width(DsDataType type) {
    switch (type) {
        case DS_TYPE_SHORT_ARRAY: return 2;
        case DS_TYPE_LONG_ARRAY:
        case DS_TYPE_POINT_ARRAY: return 4;
        default: return 1;
    }
}

DsDataType type_of(int32_t id) {
    const DsAttributeRow* const row = ds_attribute_row(id);
    return row ? row->type : DS_TYPE_NONE;
}

bool is_integer(DsDataType type) {
    return type == DS_TYPE_INT || type == DS_TYPE_LONG;
}

void append_bytes(std::string& out, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] >= 32 && bytes[i] <= 126) {
            out += static_cast<char>(bytes[i]);
        } else {
            out += "<" + std::to_string(bytes[i]) + ">";
        }
    }
}

}  // namespace

std::string_view DsAttribute::text() const {
    return pointer ? std::string_view(static_cast<const char*>(pointer), static_cast<size_t>(std::max(length, 0)))
                   : std::string_view();
}

std::span<const uint8_t> DsAttribute::bytes() const {
    return pointer ? std::span(static_cast<const uint8_t*>(pointer), static_cast<size_t>(std::max(length, 0)))
                   : std::span<const uint8_t>();
}

std::span<const int16_t> DsAttribute::shorts() const {
    return pointer ? std::span(static_cast<const int16_t*>(pointer), static_cast<size_t>(std::max(length, 0)))
                   : std::span<const int16_t>();
}

std::span<const int32_t> DsAttribute::longs() const {
    return pointer ? std::span(static_cast<const int32_t*>(pointer), static_cast<size_t>(std::max(length, 0)))
                   : std::span<const int32_t>();
}

int DsGetMessageAttribute(const DsAttribute& entry, DsAttributeValue& out) {
    if (is_integer(type_of(entry.id))) {
        out.number = entry.number;
        out.pointer = nullptr;
    } else {
        out.number = 0;
        out.pointer = entry.pointer;
    }
    return 1;
}

int ds_attr_index(std::span<const DsAttribute> entries, int32_t id, int32_t count) {
    const size_t limit = std::min(entries.size(), static_cast<size_t>(std::max(count, 0)));
    for (size_t i = 0; i < limit && entries[i].id != 0; ++i) {
        if (entries[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

int ds_reply_attr_value(int32_t pid, int32_t id, DsAttributeValue& out) {
    const ds_reply_slot* const slot = DsGetReply(pid);
    const int index = slot ? ds_attr_index(slot->attributes.entries, id, slot->count) : -1;
    if (index < 0) {
        ds_attr_default(id, out);
        return 0;
    }
    return DsGetMessageAttribute(slot->attributes.entries[static_cast<size_t>(index)], out);
}

int32_t ds_reply_attr_size(int32_t pid, int32_t id) {
    const ds_reply_slot* const slot = DsGetReply(pid);
    const int index = slot ? ds_attr_index(slot->attributes.entries, id, slot->count) : -1;
    return index < 0 ? 0 : slot->attributes.entries[static_cast<size_t>(index)].length;
}

int ds_list_attr_value(const DsAttributeList* list, int32_t id, DsAttributeValue& out) {
    if (!list) return 0;
    const int index = ds_attr_index(list->entries, id, list->count);
    if (index < 0) {
        out = DsAttributeValue{};
        return 0;
    }
    return DsGetMessageAttribute(list->entries[static_cast<size_t>(index)], out);
}

int32_t ds_list_attr_size(const DsAttributeList* list, int32_t id) {
    const int index = list ? ds_attr_index(list->entries, id, list->count) : -1;
    return index < 0 ? 0 : list->entries[static_cast<size_t>(index)].length;
}

void ds_attr_default(int32_t /*id*/, DsAttributeValue& out) {
    // 0 for the integer types, and a null pointer for all others: both are the empty value.
    out = DsAttributeValue{};
}

void ds_attr_copy(DsAttribute& destination, const DsAttribute& source) {
    destination = DsAttribute{};
    destination.id = source.id;
    destination.length = source.length;
    destination.number = source.number;
    const DsDataType type = type_of(source.id);
    if (is_integer(type) || type == DS_TYPE_NONE || type == DS_TYPE_ARG_LIST || !source.pointer) {
        destination.pointer = source.pointer;
        return;
    }
    const size_t count = static_cast<size_t>(std::max(source.length, 0));
    const size_t bytes = count * element_width(type);
    destination.storage = std::make_unique<uint8_t[]>(bytes + 1);
    std::memcpy(destination.storage.get(), source.pointer, bytes);
    destination.storage[bytes] = 0;
    destination.pointer = destination.storage.get();
}

void ds_attr_free(DsAttribute& entry) {
    entry.storage.reset();
    entry.pointer = nullptr;
    entry.id = 0;
}

void ds_queue_node_free(DsAttributeList& list) {
    for (DsAttribute& entry : list.entries) ds_attr_free(entry);
}

void DsDumpAttribute(const DsAttribute& entry) {
    std::string out = format_tss_message(ds_text(DS_ATTR), DsAttributeName(entry.id).data());
    const DsDataType type = type_of(entry.id);
    switch (type) {
        case DS_TYPE_NONE: out += "(void)\n"; break;
        case DS_TYPE_ARG_LIST: break;
        case DS_TYPE_INT:
            if (entry.id == ds_attr::DsNobjectType) {
                out += "(enum)\t=";
                out += DsObjectTypeName(entry.number);
                out += "\n";
            } else {
                out += "(int)\t=" + std::to_string(entry.number) + "\n";
            }
            break;
        case DS_TYPE_LONG: out += "(long)\t=" + std::to_string(entry.number) + "\n"; break;
        case DS_TYPE_STRING: {
            const char* const text = entry.pointer ? static_cast<const char*>(entry.pointer) : "";
            const size_t length = std::strlen(text);
            out += "(char *)(" + std::to_string(length) + ")=\"";
            append_bytes(out, reinterpret_cast<const uint8_t*>(text), length);
            out += "\"\n";
            break;
        }
        case DS_TYPE_DATA:
            if (entry.id == ds_attr::DsNmenuData) {
                ds_trace_write(out);
                return DsDumpMenuData(entry);
            }
            if (entry.length >= static_cast<int32_t>(kDsSmallBufferSize)) {
                out += "(void *) : size=" + std::to_string(entry.length) + "\n";
            } else {
                out += "(void *)(" + std::to_string(std::max(entry.length, 0)) + ")=\"";
                append_bytes(out, entry.bytes().data(), entry.bytes().size());
                out += "\"\n";
            }
            break;
        case DS_TYPE_SHORT_ARRAY:
            out += "(short *)=\"";
            for (const int16_t value : entry.shorts()) out += "<" + std::to_string(value) + ">";
            out += "\"\n";
            break;
        case DS_TYPE_LONG_ARRAY:
        case DS_TYPE_POINT_ARRAY:
            out += "(long *)=\"";
            for (const int32_t value : entry.longs()) out += "<" + std::to_string(value) + ">";
            out += "\"\n";
            break;
    }
    ds_trace_write(out);
}

}  // namespace tarv
