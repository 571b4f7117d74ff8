/*
 * Lays out on the wire the messages that concern a whole server or session. A layout names its
 * fields once for both writing and reading, with Wire::kReads where limits differ, so the order of
 * its statements is the protocol and a change must reach both ends. Where the two directions take
 * different steps, as in identity and roles, WireWriter and WireReader have their own overloads,
 * which must be kept in step by hand.
 */
#include "db/protocol/server_messages.h"

#include <limits>

#include "db/protocol/wire.h"

namespace tarv {
namespace {

constexpr size_t kMaxToolsVersion = 15;
constexpr size_t kMaxIdentity = 255;
constexpr size_t kMaxLanguageCode = 5;
constexpr size_t kMaxLanguages = 255;
constexpr size_t kMaxName = 4095;  // of a role, a key or a company map's subject
constexpr std::string_view kNoReferencesMark = "NO REFS";

void identity(WireWriter& wire, const AttServerRequest& m) {
    if (m.no_references) wire.text(kNoReferencesMark, kMaxIdentity);
    wire.text(m.identity, kMaxIdentity);
}

// The first text is either the mark or the identity itself, so only the first text tells whether
// another follows: with no_references set, "x" travels as "NO REFS" and then "x".
void identity(WireReader& wire, AttServerRequest& m) {
    wire.text(m.identity, kMaxIdentity);
    m.no_references = m.identity == kNoReferencesMark;
    if (m.no_references) wire.text(m.identity, kMaxIdentity);
}

/// The length does not count the NUL that follows the text; an empty condition has neither.
template <typename Wire>
void level_and_condition(Wire& wire, On<Wire, PermissionRequest::Variant>& variant) {
    wire.number(variant.level);
    const size_t length = wire.template count<uint16_t>(variant.condition);
    if (length > 0) wire.text(variant.condition, length);
}

// The length counts the NUL, unlike that of a condition: "abc" is sent as 4, and the empty name
// that ends the roles as 1. The cut to kMaxName keeps the sum within 16 bits.
void role_name(WireWriter& wire, std::string_view name) {
    wire.number(static_cast<uint16_t>(std::min(name.size(), kMaxName) + 1));
    wire.text(name, kMaxName);
}

// A group is its variants and then an empty key; so is a role, with its groups. A role without a name ends it all.
void roles(WireWriter& wire, const PermissionRequest& m) {
    // An empty key where a group should begin ends the role, so a group without variants, or a
    // role without a name, would end its list early.
    for (const PermissionRequest::Role& role : m.roles) {
        role_name(wire, role.name);
        for (const PermissionRequest::Group& group : role.groups) {
            wire.keyed_items(
                group, kMaxName, [](const auto& variant) { return std::string_view(variant.key); },
                [&](const auto& variant) { level_and_condition(wire, variant); });
        }
        wire.text("", 0);
    }
    role_name(wire, "");
}

void roles(WireReader& wire, PermissionRequest& m) {
    m.roles.clear();
    while (true) {
        PermissionRequest::Role role;
        // Takes the NUL off the length again. The lower bound of 1 keeps a length of 0 from
        // wrapping round to a huge size_t; 0 and 1 both give the empty name that ends the list.
        wire.text(role.name, std::max<size_t>(wire.count<uint16_t>(role.name), 1) - 1);
        if (role.name.empty()) return;
        while (true) {
            PermissionRequest::Group group;
            wire.keyed_items(
                group, kMaxName, [](auto& variant) -> auto& { return variant.key; },
                [&](auto& variant) { level_and_condition(wire, variant); });
            if (group.empty()) break;
            role.groups.push_back(std::move(group));
        }
        m.roles.push_back(std::move(role));
    }
}

}  // namespace

TARV_LAYOUT(PlainAnswer) {
    wire.number(m.retval);
}

TARV_LAYOUT(AttServerRequest) {
    numbers(wire, m.server_id, m.fformat, m.second_format, m.sql_protocol);
    wire.text(m.logon_name, kMaxLogonName);
    wire.text(m.tools_version, kMaxToolsVersion);
    wire.text(m.compnr_map_key, kMaxIdentity);
    identity(wire, m);
    const auto language = [&](auto& item) {
        wire.text(item.code, kMaxLanguageCode);
        wire.number(item.status);
    };
    // A driver reads every language that the client sends, and its data-language check judges them.
    counted_list<int32_t>(wire, m.languages, language,
                          Wire::kReads ? std::numeric_limits<int32_t>::max() : kMaxLanguages);
}

TARV_LAYOUT(AttServerAnswer) {
    numbers(wire, m.max_sessions, m.pid, m.level, m.sql_protocol, m.max_session_schedule, m.retval);
}

TARV_LAYOUT(DetServerRequest) {}

TARV_LAYOUT(AttSessionRequest) {
    wire.text(m.name, Wire::kReads ? kMaxIdentity : kMaxAttachedSessionName);  // a driver cuts a longer name itself
}

TARV_LAYOUT(AttSessionAnswer) {
    numbers(wire, m.s_id, m.retval);
}

TARV_LAYOUT(DetSessionRequest) {
    numbers(wire, m.s_id, m.mode);
}

TARV_LAYOUT(ExeSessionRequest) {
    numbers(wire, m.s_id, m.com_code);
    wire.template block<uint16_t>(m.text);
}

TARV_LAYOUT(ExeSystemRequest) {
    wire.number(m.code);
    // A block and not a text, since an inquiry's selector is a big-endian word: 'p' has leading
    // zero bytes, at which a text that ends with a NUL would stop.
    wire.template block<uint16_t>(m.text);
}

TARV_LAYOUT(TextAnswer) {
    wire.template block<uint16_t>(m.text);
    wire.number(m.retval);
}

TARV_LAYOUT(PermissionRequest) {
    roles(wire, m);
}

TARV_LAYOUT(SendCompnrRequest) {
    wire.text(m.map_key, kMaxIdentity);
    counted_list<int32_t>(wire, m.specs, [&](auto& spec) {
        wire.text(spec.name, kMaxName);
        counted_list<int32_t>(wire, spec.groups, [&](auto& group) {
            wire.number(group.physical);
            counted_numbers<uint16_t>(wire, group.logicals);
        });
    });
}

// No count is sent, for an empty key ends the list. The key function returns a reference so that
// the reader can fill the key in.
TARV_LAYOUT(AuditColsRequest) {
    wire.number(m.file_time);
    wire.keyed_items(
        m.entries, kMaxName, [](auto& entry) -> auto& { return entry.key; },
        [&](auto& entry) { wire.number(entry.mode); });
}

// The 32-bit length lets the packets run past the 65535 bytes to which a 16-bit length holds the
// command texts.
TARV_LAYOUT(SqlMessage) {
    wire.template block<int32_t>(m.packets);
}

TARV_LAYOUT(SqlViewRequest) {
    numbers(wire, m.view_id, m.s_id);
}

TARV_LAYOUT(SqlViewAnswer) {
    wire.number(m.view_id);
}

}  // namespace tarv
