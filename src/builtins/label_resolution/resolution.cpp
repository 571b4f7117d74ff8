/*
 * Fills the caller's arrays of label texts, heights and widths from the source that the request's
 * mode selects. Both the table and the index route first complete the request's language and
 * version, then build its VRC chain, then go through the labels one by one. From the table, the
 * row whose VRC lies nearest in the chain wins; from the index files, places are found first and
 * the texts are read together at the end. A label that a lookup misses gets its fallback text
 * without making the call fail. The table statements and their output holders are shared by the
 * whole process, so a fetched row must be copied out before the next fetch.
 */
#include "builtins/label_resolution/resolution.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "builtins/label_resolution/internal_sql.h"
#include "builtins/label_resolution/vrc_chains.h"
#include "builtins/labels/label_timing.h"
#include "env/streams/stream.h"
#include "env/users/user_record.h"
#include "text/layout.h"
#include "text/width.h"
#include "util/lookup_keys.h"
#include "vm/debug_flags.h"

namespace tarv {
namespace {

constexpr uint8_t kCharacterLead = 0x9B;  // starts a four-byte character of the internal encoding
constexpr int32_t kMaxLabelHeight = 3;
constexpr int32_t kMaxLabelWidth = 70;
constexpr int32_t kNotExpired = 2;
constexpr size_t kLabelTextSize = 1024;

// The source loops pass over a label flagged this way, so its text, height and width keep what the
// caller had put there.
bool skipped(const label_request& request, int32_t index) {
    return request.flags && (request.flags[index] & kLabelSkip);
}

// Without a flags array a label has no flags, and so no permission for a wider or higher text than
// wanted.
uint32_t label_flags(const label_request& request, int32_t index) {
    return request.flags ? static_cast<uint32_t>(request.flags[index]) : 0;
}

// The slot lies in the caller's own array and has no room set aside for a NUL. With a text width
// of 20, label 3 occupies bytes 60 to 79. The product is formed in size_t so that a large array
// does not overflow 32 bits.
std::span<char> result_text(const label_request& request, int32_t index) {
    return {request.texts + static_cast<size_t>(index) * static_cast<size_t>(request.text_width),
            static_cast<size_t>(request.text_width)};
}

/// A text of a request's array: the element, up to a NUL.
std::string_view element(const char* array, int32_t width, int32_t index) {
    const std::string_view whole(array + static_cast<size_t>(index) * static_cast<size_t>(width),
                                 static_cast<size_t>(width));
    // An element that fills its whole width has no NUL; find then returns npos and substr keeps
    // all of it.
    return whole.substr(0, whole.find('\0'));
}

// Unlike element, this needs a NUL in the slot. The request's slots are one byte longer than their
// contents for that reason.
std::string_view field(const char* slot) {
    return {slot, std::strlen(slot)};
}

/// With -dbglts, the first byte of a resolved text shows where it came from.
void mark_source(std::span<char> text, int32_t source_width, char mark) {
    if (!debug_on(dbg::kLts) || source_width == 0 || text.empty()) return;
    // A four-byte character keeps its lead byte, because overwriting it would leave three bytes
    // that no longer form a character.
    if (static_cast<uint8_t>(text[0]) != kCharacterLead) text[0] = mark;
}

/// The label code and context of a label, unhashed from its key when it was given by key.
LabelIdentity label_identity(const label_request& request, int32_t index) {
    // A code is preferred here, while label_key prefers a key. Each thus uses the form its source
    // needs as it was given, and converts only when that form is absent.
    if (request.code_width > 0 && request.codes) {
        std::string_view code = element(request.codes, request.code_width, index);
        code = code.substr(0, std::min(code.size(), kLabelCodeMaxLength));
        // Only the low byte of a context counts, so 266 is taken as 10. Without a contexts array
        // the context is 0.
        return {std::string(code), request.contexts ? static_cast<uint32_t>(request.contexts[index]) & 0xFF : 0};
    }
    if (request.key_width > 0 && request.keys) {
        std::string_view key = element(request.keys, request.key_width, index);
        return label_lookupkey_unhash(key.substr(0, std::min(key.size(), kLookupKeyMaxLength)));
    }
    return {};
}

/// The lookup key of a label, hashed from its code when it was given by code.
std::string label_key(const label_request& request, int32_t index) {
    // The key is cut to its maximum length but not checked against the code, even when the caller
    // gives both.
    if (request.key_width > 0 && request.keys) {
        std::string_view key = element(request.keys, request.key_width, index);
        return std::string(key.substr(0, std::min(key.size(), kLookupKeyMaxLength)));
    }
    const LabelIdentity identity = label_identity(request, index);
    return label_lookupkey_hash(identity.label_code, identity.context, debug_on(dbg::kLts));
}

// The label table.

struct LabelRow {
    // One row copied out of the shared holders. The vrc member has the padded form of vrc_key, so
    // it can be looked up directly in a ChainOrder.
    int32_t height = 0, width = 0;
    std::string vrc;
    std::string text;
    int32_t expired = 0;
};

/// The two statements on the label table, parsed once a process, and the holders of their outputs.
struct LabelStatements {
    static constexpr const char* kSelectList =
        "select clan:clan, cpac:cpac, zc_cont:cont, clab:clab, lhgt:lhgt, leng:leng, vers:vers, rele:rele, "
        "cust:cust, ttadv140.desc:desc, expi:expi from ttadv140 ";
    // Only the first four index parts are fixed here, so rows of several sizes and VRCs can come
    // back; the caller picks among them.
    static constexpr const char* kExactWhere = "where ttadv140._index4 = {:clan, :cpac, :cont, :clab} ";
    // The descending order is needed by label_db_scan, which expects rows of equal height and
    // width to follow one another, the largest first.
    static constexpr const char* kRangeWhere =
        "where ttadv140._index4 inrange {:clan, :cpac, :cont, :clab, :minh, :minl} and "
        "{:clan, :cpac, :cont, :clab, :maxh, :maxl} order by ttadv140._index4 desc";
    InternalStatement exact{std::string(kSelectList).append(kExactWhere)};
    InternalStatement range{std::string(kSelectList).append(kRangeWhere)};
    std::shared_ptr<value_holder> language = std::make_shared<value_holder>(value_holder::kText, 1),
                                  package = std::make_shared<value_holder>(value_holder::kText, 2),
                                  context = std::make_shared<value_holder>(value_holder::kLong, 4),
                                  code = std::make_shared<value_holder>(value_holder::kText, kLabelCodeMaxLength),
                                  height = std::make_shared<value_holder>(value_holder::kLong, 4),
                                  width = std::make_shared<value_holder>(value_holder::kLong, 4),
                                  version = std::make_shared<value_holder>(value_holder::kText, 4),
                                  release = std::make_shared<value_holder>(value_holder::kText, 2),
                                  customer = std::make_shared<value_holder>(value_holder::kText, 4),
                                  text = std::make_shared<value_holder>(value_holder::kText, kLabelTextSize),
                                  expired = std::make_shared<value_holder>(value_holder::kLong, 4);

    bool prepare() {
        // Both statements write into the same holders, each bound by the name that its select list
        // gives the column. A column added to the list needs its holder here and its place in
        // row().
        const std::vector<std::pair<std::string, std::shared_ptr<value_holder>>> outputs = {
            {"clan", language}, {"cpac", package}, {"cont", context}, {"clab", code},
            {"lhgt", height},   {"leng", width},   {"vers", version}, {"rele", release},
            {"cust", customer}, {"desc", text},    {"expi", expired}};
        return exact.prepare(outputs) && range.prepare(outputs);
    }

    // Copies the values, so the result outlives the next fetch of either statement.
    LabelRow row() const {
        return {height->integer(), width->integer(), vrc_key(version->text(), release->text(), customer->text()),
                std::string(text->text()), expired->integer()};
    }
};

/// Lives for the process and is never destroyed: its statements hold the driver's cursors, which the database
/// client has ended by the time the program exits.
LabelStatements& label_db_statements() {
    static LabelStatements& statements = *new LabelStatements;
    return statements;
}

/// Positions of the chain's VRCs, nearest first.
using ChainOrder = std::map<std::string, size_t>;

// Turns the chain into a lookup from VRC key to distance, so that a fetched row is ranked without
// walking the chain. A row whose VRC is absent from the map does not belong to the request.
ChainOrder chain_order(const std::vector<VrcName>& chain) {
    ChainOrder order;
    for (size_t i = 0; i < chain.size(); ++i) {
        // emplace leaves an existing entry alone, so a VRC that occurs twice keeps its nearer
        // position.
        order.emplace(vrc_key(chain[i].version, chain[i].release, chain[i].customer), i);
    }
    return order;
}

// A chosen row together with its text after label_text_percent. The text_width member serves to
// rank candidates; the width reported to the caller comes from elsewhere.
struct Found {
    LabelRow row;
    std::string text;  // prepared
    int32_t text_width = 0;
};

Found prepared(const LabelRow& row) {
    Found found{row, label_text_percent(row.text), 0};
    // A one-line label is ranked by the width stored in its row, a higher one by the measured
    // width of its converted text.
    found.text_width = row.height == 1 ? row.width : TSSmbs_width(found.text);
    return found;
}

// Sets the four parameters that both statements share. The parts are bound in turn and the first
// failure ends the sequence, so the caller must not execute the statement after false.
bool bind_label(InternalStatement& statement, const label_request& request, const LabelIdentity& identity) {
    return statement.bind("clan", field(request.language)) && statement.bind("cpac", field(request.package)) &&
           statement.bind("cont", static_cast<int32_t>(identity.context)) &&
           statement.bind("clab", identity.label_code);
}

// Picks the row of the nearest VRC first and only then tests whether it can be used, so a rejected
// row is not replaced by one from farther along the chain.
std::optional<Found> label_db_find_exact(const label_request& request, int32_t index, const LabelIdentity& identity,
                                         const ChainOrder& order) {
    LabelStatements& s = label_db_statements();
    if (!bind_label(s.exact, request, identity) || !s.exact.exec()) return std::nullopt;
    std::optional<LabelRow> kept;
    size_t kept_position = order.size();
    while (s.exact.fetch() == 1) {
        const LabelRow row = s.row();
        const auto position = order.find(row.vrc);
        // Rows come in no promised order, so each is compared with the best so far. With rows at
        // positions 2, 1 and 1, the second replaces the first and the third is ignored.
        if (position == order.end() || position->second >= kept_position) continue;
        kept = row;
        kept_position = position->second;
        // Nothing can be nearer than position 0, so the remaining rows need not be fetched.
        if (kept_position == 0) break;
    }
    // The loop can end with rows still unread, so the cursor is closed here for both ways out.
    s.exact.close_cursor();
    // An expired row in the nearest VRC hides the label, even if a farther VRC still has a live
    // one.
    if (!kept || kept->expired != kNotExpired) return std::nullopt;
    const uint32_t flags = label_flags(request, index);
    const int32_t wanted_height = request.wanted_heights ? request.wanted_heights[index] : 1;
    const int32_t wanted_width = request.wanted_widths ? request.wanted_widths[index] : 0;
    // Smaller labels always pass; larger ones need the permission for that direction. For a wanted
    // width of 20, a row of width 25 passes only with kLabelAcceptWider. Without a wanted width
    // the limit is 0, so the flag then decides for each row with a positive width.
    if ((kept->width > wanted_width && !(flags & kLabelAcceptWider)) ||
        (kept->height > wanted_height && !(flags & kLabelAcceptHigher))) {
        return std::nullopt;
    }
    return prepared(*kept);
}

/// One pass of the variant search over heights and widths; see label_db_find_variants.
std::optional<Found> label_db_scan(const label_request& request, const LabelIdentity& identity, const ChainOrder& order,
                                   int pass, int32_t min_height, int32_t max_height, int32_t min_width,
                                   int32_t max_width) {
    LabelStatements& s = label_db_statements();
    if (!bind_label(s.range, request, identity) || !s.range.bind("minh", min_height) ||
        !s.range.bind("minl", min_width) || !s.range.bind("maxh", max_height) || !s.range.bind("maxl", max_width) ||
        !s.range.exec()) {
        return std::nullopt;
    }
    // All rows are copied and the cursor is closed before any are judged, so the loop below can
    // stop early and can hold references into the vector.
    std::vector<LabelRow> rows;
    while (s.range.fetch() == 1) rows.push_back(s.row());
    s.range.close_cursor();

    std::optional<Found> best;
    // Pass 2 looks for the narrowest label and pass 3 for the lowest, so their best values start
    // at the upper limit and come down.
    int32_t best_width = pass == 2 ? kMaxLabelWidth : 0;
    int32_t best_height = pass == 3 ? kMaxLabelHeight : 0;
    // Starting at -1 lets even an empty text of width 0 become the first choice.
    int32_t best_text_width = -1;
    for (size_t first = 0; first < rows.size();) {
        const LabelRow& lead = rows[first];
        // Rows from first up to end have the same size and can differ in VRC. They are judged as
        // one group that yields at most one candidate.
        size_t end = first;
        while (end < rows.size() && rows[end].height == lead.height && rows[end].width == lead.width) ++end;
        // Once a label is found, a wider size cannot improve on it. With a best width of 30, a
        // group of width 40 is passed over and one of width 25 is still examined.
        if (pass == 2 && best && best_width < lead.width) {  // passed over
            first = end;
            continue;
        }
        const LabelRow* candidate = nullptr;
        size_t candidate_position = order.size();
        for (size_t i = first; i < end; ++i) {
            const auto position = order.find(rows[i].vrc);
            if (position == order.end() || position->second >= candidate_position) continue;
            candidate = &rows[i];
            candidate_position = position->second;
        }
        bool taken = false;
        // Expiry is tested after the nearest VRC is chosen, so an expired row removes its size
        // from the search instead of giving way to a farther VRC. Other sizes remain open.
        if (candidate && candidate->expired == kNotExpired) {
            Found found = prepared(*candidate);
            bool take = false;
            switch (pass) {
                // Among labels that fit, the longest text wins. The comparison is strict, so of
                // two texts of width 18 the one met first stays.
                case 1: take = found.text_width > best_text_width; break;
                // A narrower label wins at once; at equal width a text at least as long replaces
                // the earlier one, which favours the later and lower size.
                case 2: take = candidate->width < best_width || found.text_width >= best_text_width; break;
                // A lower label wins at once, so height 2 replaces height 3; at equal height the
                // longer text wins, and a tie goes to the later row.
                case 3: take = candidate->height < best_height || found.text_width >= best_text_width; break;
                default: take = true;
            }
            if (take) {
                best_width = candidate->width;
                best_height = candidate->height;
                best_text_width = found.text_width;
                best = std::move(found);
                taken = true;
            }
        }
        bool stop = false;
        switch (pass) {
            case 2: stop = lead.height == kMaxLabelHeight && best && best_width < lead.width; break;
            case 3: stop = best && best_height < lead.height; break;
            // Pass 4 settles for the first size that has a usable row. Given the descending order
            // this is the largest one, not the closest to what was wanted.
            case 4: stop = taken; break;
            default: break;
        }
        if (stop) break;
        first = end;
    }
    return best;
}

// Tries up to four sets of bounds and returns the first result, so a label that fits is preferred
// to any larger one, and a wider one to a higher one.
std::optional<Found> label_db_find_variants(const label_request& request, int32_t index, const LabelIdentity& identity,
                                            const ChainOrder& order) {
    const uint32_t flags = label_flags(request, index);
    const int32_t height = request.wanted_heights ? request.wanted_heights[index] : 1;
    const int32_t width = request.wanted_widths ? request.wanted_widths[index] : 0;
    const bool wider = flags & kLabelAcceptWider, higher = flags & kLabelAcceptHigher;
    std::optional<Found> found = label_db_scan(request, identity, order, 1, 1, height, 1, width);
    // For a wanted height of 1 and width of 20, pass 1 is given widths 1 to 20, pass 2 widths 21
    // to 70 at height 1, pass 3 heights 2 to 3 at widths 1 to 20, and pass 4 the larger bounds of
    // both.
    if (!found && wider) found = label_db_scan(request, identity, order, 2, 1, height, width + 1, kMaxLabelWidth);
    if (!found && higher) found = label_db_scan(request, identity, order, 3, height + 1, kMaxLabelHeight, 1, width);
    if (!found && wider && higher) {
        found = label_db_scan(request, identity, order, 4, height + 1, kMaxLabelHeight, width + 1, kMaxLabelWidth);
    }
    return found;
}

void label_db_put_text(label_request& request, int32_t index, const Found& found) {
    const std::span<char> out = result_text(request, index);
    const uint32_t flags = label_flags(request, index);
    const uint32_t mode = label_conversion_mode(flags);
    // Without a conversion the text keeps its line feeds and the row's stored size is reported. A
    // conversion gives a single line, so the height is 1 and the width is what the copy returns.
    if (mode == 0) {
        put_text_padded(out, found.text);
        if (request.heights) request.heights[index] = found.row.height;
        if (request.widths) request.widths[index] = found.row.width;
    } else {
        const auto copy = flags & kLabelLineToEnd ? al_esc_text_copy_to_end : al_esc_text_copy;
        const int32_t width = copy(found.text, static_cast<int32_t>(mode), out);
        if (request.heights) request.heights[index] = 1;
        if (request.widths) request.widths[index] = width;
    }
    // The mark must follow the copy, which would otherwise overwrite it.
    mark_source(out, request.fallback_width, 'B');
}

/// A label from the label table: the variants of its size for contexts 1 and 10, else its exact row.
void label_resolve_db_one(label_request& request, int32_t index, const ChainOrder& order) {
    const LabelIdentity identity = label_identity(request, index);
    const std::optional<Found> found = identity.context == 1 || identity.context == 10
                                           ? label_db_find_variants(request, index, identity, order)
                                           : label_db_find_exact(request, index, identity, order);
    if (found) {
        label_db_put_text(request, index, *found);
    } else {
        // A missing row, an expired or oversized one and a failed statement all end here, so one
        // bad label does not disturb the rest.
        label_fallback(request, index);
    }
}

}  // namespace

void put_text_padded(std::span<char> out, std::string_view text) {
    // Copies at most the size of the slot, so a longer text is cut and no NUL is added; an empty
    // text leaves the slot all blanks.
    const size_t copied = text.copy(out.data(), out.size());
    std::fill(out.begin() + static_cast<ptrdiff_t>(copied), out.end(), ' ');
}

void label_fallback(label_request& request, int32_t index) {
    const std::span<char> out = result_text(request, index);
    // The fallback is copied before the slot is written, so the scan below measures the caller's
    // text and not the padded result.
    const std::string fallback(element(request.fallbacks, request.fallback_width, index));
    put_text_padded(out, fallback);
    const TextExtent extent = al_esc_text_scan(fallback);
    if (request.heights) request.heights[index] = extent.lines;
    if (request.widths) request.widths[index] = extent.width;
    mark_source(out, request.fallback_width, 'F');
}

int resolve_labels_none(label_request& request) {
    for (int32_t i = 0; i < request.count; ++i) {
        if (!skipped(request, i)) label_fallback(request, i);
    }
    return 0;
}

int label_request_defaults(label_request& request) {
    // The language is completed before the version is looked at, so it is filled even when the
    // version was given or cannot be found.
    if (request.language[0] == '?') request.language[0] = user_record().language;
    // A given version leaves release and customer as the caller set them; only "?" replaces all
    // three.
    if (std::strcmp(request.version, "?") != 0) return 0;
    const std::optional<std::string> path = vrc_path_lookup(field(request.package));
    if (!path) return kLabelsFailed;
    std::string_view rest = *path;
    // Cuts the next part off the path: leading blanks are dropped, and a blank, a colon or the
    // slot size ends it. From "7.6 a cust:7.6 a" the three calls take "7.6", "a" and "cust". The
    // colon is not consumed, so for "7.6 a:7.6" the customer stays empty instead of running into
    // the next VRC.
    const auto take = [&rest](char* slot, size_t size) {
        const size_t start = rest.find_first_not_of(' ');
        rest = start == std::string_view::npos ? std::string_view() : rest.substr(start);
        const std::string_view part = rest.substr(0, std::min({rest.find_first_of(" :"), rest.size(), size}));
        part.copy(slot, part.size());
        slot[part.size()] = '\0';
        rest = rest.substr(part.size());
    };
    take(request.version, 4);
    take(request.release, 2);
    take(request.customer, 4);
    return 0;
}

// Copies the names out of the cached nodes, so the result stays usable after vrc_reset has
// released them.
std::vector<VrcName> label_vrc_chain(const label_request& request) {
    std::vector<VrcName> chain;
    for (const vrc_node* node = vrc_chain_for(field(request.package), field(request.version), field(request.release),
                                              field(request.customer));
         node; node = node->next) {
        chain.push_back({node->version, node->release, node->customer});
    }
    return chain;
}

int resolve_labels_db(label_request& request) {
    const bool ready = label_request_defaults(request) == 0;
    // The scope is entered only when the request could be completed, and it then lasts until the
    // function returns, across the chain's selects as well as those for the labels.
    std::optional<AlSqlScope> sql;
    ChainOrder order;
    bool usable = false;
    if (ready) {
        sql.emplace();
        usable = label_db_statements().prepare();
        order = chain_order(label_vrc_chain(request));
    }
    for (int32_t i = 0; i < request.count; ++i) {
        if (skipped(request, i)) continue;
        // Without statements each label still gets its fallback, and the failure is reported once
        // by the return value.
        if (!usable) {
            label_fallback(request, i);
            continue;
        }
        label_resolve_db_one(request, i, order);
    }
    return usable ? 0 : kLabelsFailed;
}

// Counts on consecutive letter codes, as in ASCII. Case matters: "c" gives 12 and "C" gives 38.
std::optional<int> label_language_index(char language) {
    if (language >= '0' && language <= '9') return language - '0';
    if (language >= 'a' && language <= 'z') return language - 'a' + 10;
    if (language >= 'A' && language <= 'Z') return language - 'A' + 36;
    return std::nullopt;
}

// The versions file holds one byte for each language index, and that byte names the current set.
// For language "c" the index is 12, so 13 bytes are read; if the last is 5, the directory ends in
// "/c.12.5".
std::optional<std::string> label_directory(const label_request& request) {
    const std::optional<int> n = label_language_index(request.language[0]);
    if (!n) return std::nullopt;
    const std::string package(field(request.package).substr(0, 2));
    // The package names a directory: one of its own below lib/labels, never another.
    if (package.empty() || package == "." || package == ".." || package.find_first_of("/\\") != std::string::npos) {
        return std::nullopt;
    }
    const std::string remote = "${QRV_REM}!${QRV}/lib/labels/" + package;
    const std::string local = "${QRV}/lib/labels/" + package;
    for (const std::string& directory : {local, remote}) {
        StreamPtr versions = sopen(directory + "/versions", "rb");
        // The remote place is tried only when the local versions file cannot be opened. A file
        // that opens but is too short ends the search with nothing.
        if (!versions) continue;
        std::string bytes;
        if (!sread_append(*versions, bytes, static_cast<size_t>(*n) + 1) ||
            bytes.size() != static_cast<size_t>(*n) + 1) {
            return std::nullopt;
        }
        // The cast keeps values above 127 positive where char is signed.
        const int set = static_cast<uint8_t>(bytes[static_cast<size_t>(*n)]);
        return directory + "/" + request.language[0] + "." + std::to_string(*n) + "." + std::to_string(set);
    }
    return std::nullopt;
}

namespace {

/// A label from the index files; its text is read from its dump later, with all others.
void label_resolve_idx_one(label_request& request, int32_t index, LabelIndexLookup& lookup) {
    const LabelWish wish{request.wanted_heights ? request.wanted_heights[index] : 1,
                         request.wanted_widths ? request.wanted_widths[index] : 0, label_flags(request, index)};
    // The destination points into the caller's arrays, which must stay in place until
    // read_labels_from_dump has filled them.
    const LabelDestination destination{result_text(request, index), request.heights ? &request.heights[index] : nullptr,
                                       request.widths ? &request.widths[index] : nullptr};
    if (!lookup.idx_find_label(label_key(request, index), wish, destination)) label_fallback(request, index);
}

}  // namespace

int lookup_labels_in_idx(label_request& request) {
    LabelTimer timer("lookup.labels.in.idx");
    // Failures before the first lookup all leave through here, so the caller gets fallback texts
    // along with the 255.
    const auto fail_all = [&request] {
        resolve_labels_none(request);
        return kLabelsFailed;
    };
    if (label_request_defaults(request) != 0) return fail_all();
    const std::optional<std::string> directory = label_directory(request);
    if (!directory) return fail_all();
    const std::vector<VrcName> chain = label_vrc_chain(request);
    // Each VRC names a file of the label directory.
    for (const VrcName& vrc : chain) {
        for (const std::string* part : {&vrc.version, &vrc.release, &vrc.customer}) {
            // A separator in a name would lead out of the label directory, so a single one turns
            // the whole call to fallbacks.
            if (part->find_first_of("/\\") != std::string::npos) return fail_all();
        }
    }
    StreamPtr index = OpenIndexFile(*directory, chain);
    if (!index) return fail_all();
    LabelIndexLookup lookup(std::move(index), *directory, debug_on(dbg::kLts));
    // The root item is read before the first search, and a failure here still precedes any change
    // to the label slots other than the fallbacks.
    if (!lookup.ReadIdxdRootItem()) return fail_all();

    for (int32_t i = 0; i < request.count; ++i) {
        if (skipped(request, i)) continue;
        timer.event();
        label_resolve_idx_one(request, i, lookup);
    }
    // Labels found above have no text until this call, so it must come after the loop and before
    // idx_close.
    const bool read = lookup.read_labels_from_dump();
    lookup.idx_close();
    return read ? 0 : kLabelsFailed;
}

int resolve_labels(label_request& request) {
    // A slot narrower than the fallback would cut it, so the call is refused before anything is
    // written. This is the one failure that leaves no fallback texts.
    if (request.text_width < request.fallback_width) return kLabelsFailed;
    LabelTimer timer("resolve_labels");
    // Only the two low bits choose the source; 0 and 3 both lead to the index files.
    switch (request.mode & 3) {
        case kLabelsFromDatabase: return resolve_labels_db(request);
        case kLabelsFromNowhere: return resolve_labels_none(request);
        default: return lookup_labels_in_idx(request);
    }
}

// For example, "Order%No 50%%  " becomes "Order", a line feed and "No 50%". Pairs are taken from
// the left, so "%%%" gives one "%" and then a line feed.
std::string label_text_percent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The character is copied whole, so a byte in it that equals "%" is not converted. The
        // advance is limited for a character cut off at the end of the text.
        if (static_cast<uint8_t>(c) == kCharacterLead) {
            out.append(text.substr(i, 4));
            i += std::min<size_t>(3, text.size() - i - 1);
        } else if (c == '%') {
            if (i + 1 < text.size() && text[i + 1] == '%') {
                out += '%';
                ++i;
            } else {
                out += '\n';
            }
        } else {
            out += c;
        }
    }
    // Only blanks at the very end are dropped. A closing line feed stays, along with blanks before
    // it, and a text of blanks alone becomes empty.
    const size_t end = out.find_last_not_of(' ');
    out.resize(end == std::string::npos ? 0 : end + 1);
    return out;
}

}  // namespace tarv
