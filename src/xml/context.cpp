/*
 * Owns nodes, their ids and their texts. Nodes come in blocks and wait in a free list, while
 * strings and attributes lie in a pool that is created with the first block. Texts are interned
 * with a count of users, so changing a text or emptying a node must release what it held. A new
 * node takes an id and the head of the free list; freeing it gives both back, unless the node
 * belongs to another context or freed ids are to be marked. Blocks outlive their context and serve
 * later ones.
 */
#include "xml/context.h"

#include <tuple>
#include <utility>
#include <vector>

#include "memory/pool_resource.h"
#include "util/handle_table.h"
#include "util/strings.h"
#include "xml/links.h"

namespace tarv {
namespace {

constexpr size_t kAreaSize = 131072;

const char* xml_context_part_name(int color) {
    constexpr const char* kNames[] = {"general", "node", "attribute", "string", "context"};
    return color >= 0 && color < std::ssize(kNames) ? kNames[color] : "";
}

/// The nodes of deleted contexts wait here for the next one.
std::vector<std::unique_ptr<xml_context::NodeBlock>>& spare_blocks() {
    // The vector is on the heap and is not destroyed at exit, so a context that goes during static
    // destruction can still hand over its blocks.
    static auto& blocks = *new std::vector<std::unique_ptr<xml_context::NodeBlock>>;
    return blocks;
}

void drop_link(XmlContextLink& link, const char* when_last, const char* otherwise) {
    // Traced before the reset, which may delete the context. A count of 1 means that this link is
    // the last.
    if (link) xml_check_node(link.use_count() == 1 ? when_last : otherwise, nullptr, link.get());
    link.reset();
}

}  // namespace

/// The texts of a context, each kept once. Open addressing with linear probing: most lookups find a name that is
/// there already, and take one probe into a table that stays small.
class InternedStrings {
public:
    explicit InternedStrings(std::pmr::memory_resource* resource)
        : resource_(resource), slots_(kFirstSlots, resource) {}

    /// With one more user.
    xml_string* add_user(std::string_view text) {
        const size_t hash = StringHash()(text);
        size_t index = hash & mask();
        for (; slots_[index].string; index = (index + 1) & mask()) {
            Slot& slot = slots_[index];
            // Comparing the hashes first spares text comparisons with unrelated neighbours.
            if (slot.hash == hash && slot.string->first == text) {
                ++slot.string->second;
                return slot.string;
            }
        }
        auto* const string = static_cast<xml_string*>(resource_->allocate(sizeof(xml_string), alignof(xml_string)));
        // The characters come from the same resource as the pair itself, and the count of users
        // starts at 1.
        new (string) xml_string(std::piecewise_construct, std::forward_as_tuple(text, resource_), std::tuple(1));
        slots_[index] = {hash, string};
        // Growing above three quarters keeps some slots empty, and an empty slot is what ends a
        // failed search. With 64 slots the 48th text still fits (192 > 192 is false), and the 49th
        // doubles the table.
        if (++count_ * 4 > slots_.size() * 3) grow();
        return string;
    }

    /// Forgets the text with its last user.
    void drop_user(xml_string* string) {
        // The string must come from this table, as the search below stops only at that very
        // pointer.
        if (--string->second != 0) return;
        size_t index = StringHash()(string->first) & mask();
        while (slots_[index].string != string) index = (index + 1) & mask();
        close_gap(index);
        --count_;
        string->~xml_string();
        resource_->deallocate(string, sizeof(xml_string), alignof(xml_string));
    }

private:
    static constexpr size_t kFirstSlots = 64;  // a power of two, as every size is

    struct Slot {
        size_t hash = 0;
        xml_string* string = nullptr;
    };

    size_t mask() const { return slots_.size() - 1; }

    /// Moves up what would no longer be found behind the emptied slot.
    void close_gap(size_t gap) {
        slots_[gap] = {};
        for (size_t index = (gap + 1) & mask(); slots_[index].string; index = (index + 1) & mask()) {
            const size_t home = slots_[index].hash & mask();
            // An entry moves unless its home lies behind the gap. With the gap at 5, an entry at 7
            // with home 4 moves (3 >= 2), but one at 6 with home 6 stays (0 >= 1 fails), since a
            // search from 6 would miss it at 5.
            if (((index - home) & mask()) >= ((index - gap) & mask())) {
                slots_[gap] = std::exchange(slots_[index], {});
                gap = index;
            }
        }
    }

    void grow() {
        // After the swap the member is the larger, empty table, so mask() already fits it. Only
        // slots move; the strings keep their addresses, which nodes and attributes hold.
        std::pmr::vector<Slot> old(2 * slots_.size(), resource_);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (!slot.string) continue;
            size_t index = slot.hash & mask();
            while (slots_[index].string) index = (index + 1) & mask();
            slots_[index] = slot;
        }
    }

    std::pmr::memory_resource* resource_;
    std::pmr::vector<Slot> slots_;
    size_t count_ = 0;
};

struct xml_context::Storage {
    explicit Storage(size_t area_size) : pool("xml:", area_size, Pool::Kind::kBlocks, xml_context_part_name) {}

    // Must be declared before strings, whose initialiser allocates from it.
    Pool pool;
    InternedStrings& strings = *pool.make<InternedStrings>(&pool);  // goes with the pool, all at once
};

xml_context::xml_context(size_t area_size) : area_size_(area_size == 0 ? kAreaSize : area_size) {}

xml_context::~xml_context() {
    for (const auto& block : blocks_) {
        for (xml_node& node : *block) {
            if (!xml_node_is_valid(&node)) continue;
            // Children may belong to other contexts and live on, so they must not keep a parent
            // whose place will be used again.
            for (xml_node* child = node.first_child; child; child = child->next) child->parent = nullptr;
            xml_cut_out(node, node);
            al_handle_free(node.id);
            node = {.state = xml_node::State::kFreed};
        }
    }
    // Ids that xml_free_node held back are given up only now.
    for (const int32_t id : retired_ids_) al_handle_free(id);
    std::ranges::move(blocks_, std::back_inserter(spare_blocks()));
}

int xml_context::pool_id() const {
    return storage_ ? storage_->pool.id() : 0;
}

// Needs storage_, which exists once the first node has been asked for.
xml_string* xml_context::xml_intern_string(std::string_view text) {
    return storage_->strings.add_user(up_to_nul(text));
}

void xml_context::xml_release_string(xml_string* string) {
    storage_->strings.drop_user(string);
}

void xml_context::set_text(xml_node& node, std::string_view text) {
    // The new text is interned before the old one is released: it may be a view on the old string,
    // and setting the same text again must not drop its last user.
    xml_release_string(std::exchange(node.string, xml_intern_string(text)));
}

void xml_context::set_attribute(xml_node& node, std::string_view name, std::string_view value) {
    xml_string *const wanted = xml_intern_string(name), *const given = xml_intern_string(value);
    // As each text is kept once, names can be compared by pointer. If the name is found, the user
    // just added for it is dropped again; otherwise link has reached the null at the end, and the
    // attribute is appended there.
    xml_attribute** link = &node.attributes;
    while (*link && (*link)->name_string != wanted) link = &(*link)->next;
    if (*link) {
        xml_release_string(wanted);
        xml_release_string(std::exchange((*link)->value_string, given));
    } else {
        *link = storage_->pool.make<xml_attribute>(nullptr, wanted, given);
    }
}

void xml_context::remove_attribute(xml_node& node, std::string_view name) {
    // Compares texts instead of interning the name, which could add an entry merely to search for
    // it.
    xml_attribute** link = &node.attributes;
    while (*link && (*link)->name() != name) link = &(*link)->next;
    if (*link) drop_attribute(*link);
}

void xml_context::drop_attribute(xml_attribute*& link) {
    // link is the very pointer that leads to the attribute, in the node or in the attribute before
    // it, so overwriting it unlinks.
    xml_attribute* const dropped = std::exchange(link, link->next);
    xml_release_string(dropped->name_string);
    xml_release_string(dropped->value_string);
    storage_->pool.deallocate(dropped, sizeof *dropped, alignof(xml_attribute));
}

void xml_context::add_block() {
    if (!storage_) {
        storage_ = std::make_unique<Storage>(area_size_);
        xml_check_node("SetContextId", nullptr, this);
    }
    auto& spare = spare_blocks();
    if (spare.empty()) spare.push_back(std::make_unique<NodeBlock>());
    blocks_.push_back(std::move(spare.back()));
    spare.pop_back();
    xml_node_span().widen(blocks_.back()->data(), sizeof(NodeBlock));
    for (xml_node& node : *blocks_.back()) recycle(node);
}

void xml_context::recycle(xml_node& node) {
    // Appends at the tail. free_tail_ is out of date once the list has run empty, so it is read
    // only while free_head_ is set.
    node.next = nullptr;
    (free_head_ ? free_tail_->next : free_head_) = &node;
    free_tail_ = &node;
}

xml_node* xml_context::xml_new_node(XmlType type, std::string_view text, xml_node* parent) {
    if (parent && !parent->is_element_like()) return nullptr;
    if (!free_head_) add_block();
    // The id is taken before the place leaves the free list, so that a failure loses no place.
    const auto id = al_handle_alloc(free_head_, pool_id());
    if (!id) return nullptr;

    xml_node& node = *std::exchange(free_head_, free_head_->next);
    // Assigning the whole node also clears next, which linked the free list.
    node = {
        .string = xml_intern_string(text), .context = this, .id = *id, .state = xml_node::State::kInUse, .type = type};
    if (parent) xml_link_in(node, node, parent, parent->last_child, nullptr);
    return &node;
}

void xml_context::empty(xml_node& node) {
    while (node.attributes) drop_attribute(node.attributes);
    xml_release_string(node.string);
    node = {.state = xml_node::State::kFreed};
}

void xml_context::xml_free_node(xml_node& node) {
    // Owner and id are saved because empty() wipes them from the node.
    xml_context& owner = *node.context;
    const int32_t id = node.id;
    owner.empty(node);
    if (&owner != this) {
        if (const auto& trace = xml_debugging().trace)
            trace(formatted("*** error ***, Node %8x was created on context [%02x]\n", id, owner.tag()));
    } else {
        recycle(node);
    }
    // A node of another context is recycled by neither context. With mark_freed_ids, the place of
    // an own node is used again, but its old id is held back until the context goes.
    if (&owner != this || xml_debugging().mark_freed_ids) {
        al_handle_invalidate(id);
        owner.retired_ids_.push_back(id);
    } else {
        al_handle_free(id);
    }
}

XmlContextLink CreateContext(size_t area_size) {
    auto context = std::make_shared<xml_context>(area_size);
    xml_check_node("CreateContext", nullptr, context.get());
    return context;
}

XmlContextLink LinkContext(const XmlContextLink& context) {
    if (context) xml_check_node("LinkContext", nullptr, context.get());
    return context;
}

void UnlinkContext(XmlContextLink& link) {
    // When the link is the last, the trace names the deletion that follows; DeleteContext on a
    // shared context likewise names a mere unlink.
    drop_link(link, "UnlinkContext -> DeleteContext", "UnlinkContext");
}

void DeleteContext(XmlContextLink& link) {
    drop_link(link, "DeleteContext", "DeleteContext -> UnlinkContext");
}

}  // namespace tarv
