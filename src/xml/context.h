#pragma once

#include <array>
#include <memory>
#include <vector>

#include "xml/node.h"

namespace tarv {

/// The owner of a set of nodes and their texts. It costs nothing until its first node. When it goes, its nodes go
/// with it, also out of the trees of other contexts.
class xml_context {
public:
    /// `area_size`: of each area of the pool that holds the texts; 0 for the usual one.
    explicit xml_context(size_t area_size = 0);
    xml_context(const xml_context&) = delete;
    ~xml_context();

    /// The allocator's pool that holds the texts; 0 before the first node.
    int pool_id() const;
    /// Tells contexts apart in the trace.
    unsigned tag() const { return reinterpret_cast<uintptr_t>(this) / 8 & 0xff; }

    /// The last child of `parent`, if that is given. Null when the parent cannot have children or no id is left.
    xml_node* xml_new_node(XmlType type, std::string_view text, xml_node* parent);
    /// The node must be out of its tree, or go with it. One of another context is emptied, but its place and id stay
    /// taken until that context goes.
    void xml_free_node(xml_node& node);

    /// These three are for the context's own nodes.
    void set_text(xml_node& node, std::string_view text);
    void set_attribute(xml_node& node, std::string_view name, std::string_view value);
    void remove_attribute(xml_node& node, std::string_view name);

    using NodeBlock = std::array<xml_node, 128>;

private:
    struct Storage;

    xml_string* xml_intern_string(std::string_view text);
    void xml_release_string(xml_string* string);
    void drop_attribute(xml_attribute*& link);
    void empty(xml_node& node);
    void recycle(xml_node& node);
    void add_block();

    std::unique_ptr<Storage> storage_;
    std::vector<std::unique_ptr<NodeBlock>> blocks_;
    xml_node *free_head_ = nullptr, *free_tail_ = nullptr;  // the node freed first is used again first
    std::vector<int32_t> retired_ids_;
    size_t area_size_;
};

/// Each holder is a link, and a context lives as long as it has one.
using XmlContextLink = std::shared_ptr<xml_context>;

/// `area_size` as the context's constructor takes it.
XmlContextLink CreateContext(size_t area_size = 0);
XmlContextLink LinkContext(const XmlContextLink& context);
/// Both drop the link; they differ only in the trace.
void UnlinkContext(XmlContextLink& link);
void DeleteContext(XmlContextLink& link);

}  // namespace tarv
