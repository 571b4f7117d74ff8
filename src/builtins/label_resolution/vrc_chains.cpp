/*
 * Finds, for a package, the linked chain of VRCs to search from the nearest outwards, and keeps
 * the chains for the life of the process. A chain comes from the dynamic path when that names a
 * known one, otherwise from the derivation data of the VRC. The package entries own the nodes, and
 * callers receive plain pointers that hold until vrc_reset. The same chains, written out as text,
 * form a path table that is built at most once between resets. The dictionary statements and their
 * holders are shared, so values are copied into keys before another select runs.
 */
#include "builtins/label_resolution/vrc_chains.h"

#include <algorithm>

#include "builtins/label_resolution/internal_sql.h"
#include "env/files/file_names.h"
#include "env/users/user_record.h"

namespace tarv {
namespace {

constexpr size_t kMaxDerivationDepth = 40;  // the width of ttadv111's array columns
constexpr size_t kVrcNameLength = 40;

// Cuts or fills to an exact size. Keys are compared and sliced by position, so each part must have
// its full width.
std::string padded(std::string_view text, size_t size) {
    std::string out(text.substr(0, std::min(text.size(), size)));
    out.resize(size, ' ');
    return out;
}

std::string_view trimmed(std::string_view text) {
    const size_t end = text.find_last_not_of(' ');
    return text.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

using Holder = std::shared_ptr<value_holder>;

// Holds one text by default; the derivation select needs one with an element for each level.
Holder text_holder(size_t size, size_t elements = 1) {
    return std::make_shared<value_holder>(value_holder::kText, size, elements);
}

/// The dictionary statements, parsed once each and executed again with new parameters.
struct DictionaryStatements {
    InternalStatement vrc_name_select{"select tver:tver, trel:trel, tcus:tcus from ttadv122 where ttadv122.tnam=:tnam"};
    Holder name_version = text_holder(4), name_release = text_holder(2), name_customer = text_holder(4);

    InternalStatement vrc_sequence_chain{
        "select vers:vers, rele:rele, cust:cust, sequ:sequ from ttadv113 where ttadv113.pvrc=:pvrc order by sequ asc"};
    Holder sequence_version = text_holder(4), sequence_release = text_holder(2), sequence_customer = text_holder(4);
    Holder sequence_number = std::make_shared<value_holder>(value_holder::kLong, 4);

    InternalStatement vrc_derivation_select{
        "select tdep:tdep, tver:tver, trel:trel, tcus:tcus from ttadv111 where ttadv111._index1 = {:cpac, :vers, "
        ":rele, :cust} "};
    // The depth tells how many elements of the three array holders below are in use.
    Holder depth = std::make_shared<value_holder>(value_holder::kByte, 1);
    Holder bases_version = text_holder(4, kMaxDerivationDepth), bases_release = text_holder(2, kMaxDerivationDepth),
           bases_customer = text_holder(4, kMaxDerivationDepth);

    InternalStatement vrc_pacc_select{
        "select cpac:cpac, vers:vers, rele:rele, cust:cust from ttaad121 where ttaad121.pacc = :pacc "};
    Holder combination_package = text_holder(2), combination_version = text_holder(4),
           combination_release = text_holder(2), combination_customer = text_holder(4);

    InternalStatement vrc_default_select{"select vers:vers, rele:rele, cust:cust from ttadv002 as set with 1 rows "};
    Holder default_version = text_holder(4), default_release = text_holder(2), default_customer = text_holder(4);
};

struct VrcState {
    // The entries are held by pointer, so a PackageEntry reference stays good while the vector
    // grows or is reordered. The most recently used entry is last.
    std::vector<std::unique_ptr<PackageEntry>> packages;
    std::vector<std::string> path_table;
    // Records that a build was tried, not that it succeeded.
    bool path_built = false;
    std::unique_ptr<DictionaryStatements> statements;
};

/// Lives for the process and is never destroyed: its statements hold the driver's cursors, which the database
/// client has ended by the time the program exits.
VrcState& state() {
    static VrcState& vrc_state = *new VrcState;
    return vrc_state;
}

DictionaryStatements& statements() {
    std::unique_ptr<DictionaryStatements>& made = state().statements;
    // The statements are made on first use, and again on the first use after vrc_reset.
    if (!made) made = std::make_unique<DictionaryStatements>();
    return *made;
}

/// A cached head of the entry with that key, moved to the end.
const vrc_node* cached_head(PackageEntry& entry, std::string_view key) {
    // The search runs from the end, where recently used heads are.
    for (auto head = entry.heads.rbegin(); head != entry.heads.rend(); ++head) {
        if ((*head)->key() != key) continue;
        const vrc_node* found = *head;
        // std::next(head).base() is the forward iterator to the same element that head refers to.
        // The pointer was saved first because erase invalidates the iterator; the node itself
        // belongs to entry.nodes and is not touched.
        entry.heads.erase(std::next(head).base());
        entry.heads.push_back(found);
        return found;
    }
    return nullptr;
}

/// The default VRC of ttadv002, as a key.
std::optional<std::string> default_vrc() {
    // This opens no AlSqlScope itself; vrc_path holds one around the call.
    DictionaryStatements& s = statements();
    if (!s.vrc_default_select.prepare(
            {{"vers", s.default_version}, {"rele", s.default_release}, {"cust", s.default_customer}}) ||
        !s.vrc_default_select.exec()) {
        return std::nullopt;
    }
    const int fetched = s.vrc_default_select.fetch();
    s.vrc_default_select.close_cursor();
    if (fetched != 1) return std::nullopt;
    return vrc_key(s.default_version->text(), s.default_release->text(), s.default_customer->text());
}

}  // namespace

std::string vrc_key(std::string_view version, std::string_view release, std::string_view customer) {
    // Gives ten characters: version at 0 to 3, release at 4 to 5, customer at 6 to 9. Thus "7.6",
    // "a" and "cust" become "7.6 a cust". The substr calls in this code depend on these positions.
    return padded(version, 4) + padded(release, 2) + padded(customer, 4);
}

// Returns the package's entry and creates an empty one when there is none, so it does not fail for
// an unknown package.
PackageEntry& vrc_package_entry(std::string_view package) {
    std::vector<std::unique_ptr<PackageEntry>>& packages = state().packages;
    const std::string code = padded(package, 2);
    for (auto entry = packages.rbegin(); entry != packages.rend(); ++entry) {
        if ((*entry)->package != code) continue;
        // The entry is moved out before its slot is erased, since erasing would otherwise destroy
        // it with all its nodes.
        std::unique_ptr<PackageEntry> found = std::move(*entry);
        packages.erase(std::next(entry).base());
        packages.push_back(std::move(found));
        return *packages.back();
    }
    packages.push_back(std::make_unique<PackageEntry>());
    packages.back()->package = code;
    return *packages.back();
}

const vrc_node* vrc_derivation_chain(PackageEntry& entry, std::string_view version, std::string_view release,
                                     std::string_view customer) {
    const std::string key = vrc_key(version, release, customer);
    // A cached chain is returned without any database work.
    if (const vrc_node* cached = cached_head(entry, key)) return cached;

    const AlSqlScope sql;
    DictionaryStatements& s = statements();
    std::vector<std::string> keys;  // the VRC and its bases
    if (s.vrc_derivation_select.prepare(
            {{"tdep", s.depth}, {"tver", s.bases_version}, {"trel", s.bases_release}, {"tcus", s.bases_customer}}) &&
        s.vrc_derivation_select.bind("cpac", entry.package) && s.vrc_derivation_select.bind("vers", key.substr(0, 4)) &&
        s.vrc_derivation_select.bind("rele", key.substr(4, 2)) &&
        s.vrc_derivation_select.bind("cust", key.substr(6, 4)) && s.vrc_derivation_select.exec() &&
        s.vrc_derivation_select.fetch() == 1) {
        // The depth is limited to the number of elements that the array holders have.
        const size_t depth = std::min<size_t>(static_cast<size_t>(s.depth->integer()), kMaxDerivationDepth);
        keys.push_back(key);
        // Element 0 is passed over because the VRC itself already stands first in keys. A depth of
        // 1 therefore gives a chain without bases.
        for (size_t i = 1; i < depth; ++i) {
            keys.push_back(vrc_key(s.bases_version->text(i), s.bases_release->text(i), s.bases_customer->text(i)));
        }
    }
    s.vrc_derivation_select.close_cursor();
    // When the select yields no row or fails, the VRC stands alone as a chain of one, which is
    // cached like any other.
    if (keys.empty()) keys.push_back(key);

    const vrc_node* tail = nullptr;
    size_t made = keys.size();
    // Looks for the nearest base that already has a chain and links to it, so nodes are made only
    // for the keys before it.
    for (size_t k = 1; k < keys.size(); ++k) {
        if ((tail = cached_head(entry, keys[k]))) {
            made = k;
            break;
        }
    }
    // The array keeps its address when its owner is moved into entry.nodes, so the next pointers
    // and the heads stay valid.
    auto nodes = std::make_unique<vrc_node[]>(made);
    for (size_t i = made; i-- > 0;) {
        vrc_node& node = nodes[i];
        node.version = keys[i].substr(0, 4);
        node.release = keys[i].substr(4, 2);
        node.customer = keys[i].substr(6, 4);
        node.next = i + 1 < made ? &nodes[i + 1] : tail;
        // The count is the length of the chain from this node on. With four keys and a cached tail
        // of two nodes at index 2, two nodes are made, with counts 4 and 3.
        node.count = static_cast<int32_t>(made - i) + (tail ? tail->count : 0);
        entry.heads.push_back(&node);  // the VRC's own node last
    }
    const vrc_node* first = &nodes[0];
    entry.nodes.push_back(std::move(nodes));
    return first;
}

// Takes the name before the first "/" or, without one, before the first ":", and follows the
// sequence stored for that name. A null result means that the dynamic path gives no chain, and
// vrc_chain_for then uses the derivation.
const vrc_node* vrc_dyn_path_chain(PackageEntry& entry, std::string_view value) {
    size_t end = value.find('/');
    if (end == std::string_view::npos) end = value.find(':');
    const std::string_view name = value.substr(0, end);

    const AlSqlScope sql;
    DictionaryStatements& s = statements();
    if (!s.vrc_name_select.prepare({{"tver", s.name_version}, {"trel", s.name_release}, {"tcus", s.name_customer}}) ||
        !s.vrc_name_select.bind("tnam", padded(name, kVrcNameLength)) || !s.vrc_name_select.exec()) {
        return nullptr;
    }
    const int named = s.vrc_name_select.fetch();
    s.vrc_name_select.close_cursor();
    if (named != 1) return nullptr;
    const std::string key = vrc_key(s.name_version->text(), s.name_release->text(), s.name_customer->text());
    if (const vrc_node* cached = cached_head(entry, key)) return cached;

    if (!s.vrc_sequence_chain.prepare({{"vers", s.sequence_version},
                                       {"rele", s.sequence_release},
                                       {"cust", s.sequence_customer},
                                       {"sequ", s.sequence_number}}) ||
        !s.vrc_sequence_chain.bind("pvrc", entry.package + key) || !s.vrc_sequence_chain.exec()) {
        return nullptr;
    }
    std::vector<std::string> keys;
    int fetched;
    while ((fetched = s.vrc_sequence_chain.fetch()) == 1) {
        keys.push_back(vrc_key(s.sequence_version->text(), s.sequence_release->text(), s.sequence_customer->text()));
    }
    s.vrc_sequence_chain.close_cursor();
    // Only 0 counts as a regular end of the rows. After any other result the keys read so far are
    // dropped, so a partial chain is not cached.
    if (fetched != 0 || keys.empty()) return nullptr;
    auto nodes = std::make_unique<vrc_node[]>(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        nodes[i].version = keys[i].substr(0, 4);
        nodes[i].release = keys[i].substr(4, 2);
        nodes[i].customer = keys[i].substr(6, 4);
        nodes[i].next = i + 1 < keys.size() ? &nodes[i + 1] : nullptr;
        nodes[i].count = static_cast<int32_t>(keys.size() - i);
    }
    const vrc_node* first = &nodes[0];
    // Only the first node becomes a head, whereas vrc_derivation_chain enters each node it makes.
    // The later part of a sequence is thus not found as the chain of its own VRC.
    entry.heads.push_back(first);
    entry.nodes.push_back(std::move(nodes));
    return first;
}

const vrc_node* vrc_chain_for(std::string_view package, std::string_view version, std::string_view release,
                              std::string_view customer) {
    PackageEntry& entry = vrc_package_entry(package);
    if (const std::optional<std::string> value = al_dyn_path_elems(); value && !value->empty()) {
        // An absent or empty dynamic path, or one without a chain, falls through to the derivation
        // of the given VRC.
        if (const vrc_node* chain = vrc_dyn_path_chain(entry, *value)) return chain;
    }
    return vrc_derivation_chain(entry, version, release, customer);
}

// Writes the package and each key after a colon, as in "tt:7.6 a cust:7.6 a". Only trailing blanks
// are dropped; those inside a key keep its parts apart.
std::string vrc_path_entry(std::string_view package, const vrc_node* chain) {
    std::string text(package.substr(0, std::min<size_t>(package.size(), 2)));
    for (const vrc_node* node = chain; node; node = node->next) text += ":" + std::string(trimmed(node->key()));
    return text;
}

void vrc_path() {
    VrcState& vrc = state();
    if (vrc.path_built) return;
    // Set before the work starts, so a failed build is not repeated on each lookup; only vrc_reset
    // allows another attempt.
    vrc.path_built = true;
    const AlSqlScope sql;
    DictionaryStatements& s = statements();
    std::vector<std::string> entries;
    bool have_tt = false, have_tl = false;
    if (s.vrc_pacc_select.prepare({{"cpac", s.combination_package},
                                   {"vers", s.combination_version},
                                   {"rele", s.combination_release},
                                   {"cust", s.combination_customer}}) &&
        s.vrc_pacc_select.bind("pacc", user_record().pacc) && s.vrc_pacc_select.exec()) {
        std::vector<std::pair<std::string, std::string>> rows;  // read whole before the chains run their selects
        while (s.vrc_pacc_select.fetch() == 1) {
            rows.emplace_back(
                padded(s.combination_package->text(), 2),
                vrc_key(s.combination_version->text(), s.combination_release->text(), s.combination_customer->text()));
        }
        s.vrc_pacc_select.close_cursor();
        for (const auto& [package, key] : rows) {
            have_tt = have_tt || package == "tt";
            have_tl = have_tl || package == "tl";
            entries.push_back(
                vrc_path_entry(package, vrc_chain_for(package, key.substr(0, 4), key.substr(4, 2), key.substr(6))));
        }
    }
    // The packages tt and tl get an entry even when the combination has none, provided that a
    // default VRC can be read. The default is fetched only when one of them is missing.
    if (!have_tt || !have_tl) {
        if (const std::optional<std::string> key = default_vrc()) {
            for (const char* package : {"tt", "tl"}) {
                // The second letter tells the two packages apart, so one that already has an entry
                // is not added twice.
                if ((package[1] == 't' ? have_tt : have_tl)) continue;
                entries.push_back(vrc_path_entry(
                    package, vrc_chain_for(package, key->substr(0, 4), key->substr(4, 2), key->substr(6))));
            }
        }
    }
    vrc.path_table = std::move(entries);
}

// Returns the table as it stands and does not build it, so it is empty until vrc_path has run.
const std::vector<std::string>& vrc_path_table() {
    return state().path_table;
}

std::optional<std::string> vrc_path_lookup(std::string_view package) {
    // Without a pacc nothing is built and path_built stays false, so a later call can still build
    // the table once the user has one.
    if (!state().path_built && !user_record().pacc.empty()) vrc_path();
    const std::string code = padded(package, 2);
    for (const std::string& entry : state().path_table) {
        if (entry.size() >= 2 && entry.compare(0, 2, code) == 0) {
            // Skips the package and its colon: "tt:7.6 a" gives "7.6 a". A package entry without a
            // chain gives an empty text, which differs from the nothing returned for an unknown
            // package.
            return entry.size() > 2 ? entry.substr(3) : std::string();
        }
    }
    return std::nullopt;
}

// Releases the nodes, entries, path table and statements together. Each vrc_node pointer and
// PackageEntry reference obtained earlier is invalid afterwards, and the next use starts from
// empty state.
void vrc_reset() {
    state() = VrcState();
}

}  // namespace tarv
