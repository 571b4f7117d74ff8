#pragma once

#include <cstdint>
#include <vector>

// The evaluation scopes of a preparation: a row source pushes the addresses of its child's column values together
// with the child, prepares the expressions that read those columns, and pops both again. A column reference finds
// its value by its level relative to the innermost scope (0 the innermost, -1 the one around it) and its column
// index. The stack grows as deep as the preparation nests. Value and RowSource are the execution layer's value store
// and row source; the stack owns neither.

namespace tarv {

template <class Value, class RowSource>
class BufferStack {
public:
    using Buffer = std::vector<Value*>;

    void PushBuffer(Buffer buffer) { buffers_.push_back(std::move(buffer)); }
    void Pop() { buffers_.pop_back(); }
    void PushRowSource(RowSource* row_source) { row_sources_.push_back(row_source); }
    void PopRowSource() { row_sources_.pop_back(); }

    /// Null when the level or the index lies outside the stack.
    Value* Get(int32_t relative_level, int32_t index) const {
        const Buffer* buffer = BufferAt(relative_level);
        if (buffer == nullptr || index < 0 || static_cast<size_t>(index) >= buffer->size()) return nullptr;
        return (*buffer)[static_cast<size_t>(index)];
    }
    RowSource* GetRowSource(int32_t relative_level) const {
        int64_t at = static_cast<int64_t>(row_sources_.size()) - 1 + relative_level;
        return at >= 0 && at < static_cast<int64_t>(row_sources_.size()) ? row_sources_[static_cast<size_t>(at)]
                                                                         : nullptr;
    }
    /// The number of entries of a scope; 0 outside the stack.
    int32_t GetLength(int32_t relative_level) const {
        const Buffer* buffer = BufferAt(relative_level);
        return buffer == nullptr ? 0 : static_cast<int32_t>(buffer->size());
    }

    /// Index of the innermost scope, -1 when empty.
    int32_t Top() const { return static_cast<int32_t>(buffers_.size()) - 1; }
    int32_t RowSourceTop() const { return static_cast<int32_t>(row_sources_.size()) - 1; }

private:
    const Buffer* BufferAt(int32_t relative_level) const {
        int64_t at = static_cast<int64_t>(buffers_.size()) - 1 + relative_level;
        return at >= 0 && at < static_cast<int64_t>(buffers_.size()) ? &buffers_[static_cast<size_t>(at)] : nullptr;
    }

    std::vector<Buffer> buffers_;
    std::vector<RowSource*> row_sources_;
};

}  // namespace tarv
