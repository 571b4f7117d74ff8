#pragma once

#include <memory>
#include <vector>

#include "compiler/code/code_buffer.h"
#include "compiler/scanner/scanner_client.h"

namespace tarv::compiler {

struct Unit;

/// A statement that holds statements, from its opening keyword to its closing one.
class Block {
public:
    struct Kind {
        const char* missing;  // what a source that ends inside it lacks
        bool takes_break;
        bool takes_continue;
    };

    Block(Unit& unit, const Kind& kind);
    virtual ~Block() = default;

    /// The variable that holds the handle of an SQL statement; null for any other block.
    virtual SymbolRecord* sql_id() const { return nullptr; }

protected:
    /// At the closing keyword.
    virtual void finish() = 0;

    Unit& unit_;
    CodeBuffer& code_;
    const uint16_t line_;
    JumpList breaks_{};
    JumpList continues_{};

private:
    friend class BlockStack;

    const Kind kind_;
};

/// The open blocks. One that a syntax error has cut short stays until a block around it is closed.
class BlockStack {
public:
    template <class Statement, class... Arguments>
    Statement* open(Unit& unit, Arguments... arguments) {
        blocks_.push_back(std::make_unique<Statement>(unit, arguments...));
        return static_cast<Statement*>(blocks_.back().get());
    }
    void close(Block* block);
    void clear() { blocks_.clear(); }

    /// These emit the jump, or return false when there is no block to take it.
    bool add_break() { return add_jump(&Block::Kind::takes_break, &Block::breaks_); }
    bool add_continue() { return add_jump(&Block::Kind::takes_continue, &Block::continues_); }

    /// Those of the open SQL statements, from the innermost out.
    std::vector<SymbolRecord*> sql_ids() const;

    /// At an unexpected end of the source. Returns whether a block is open.
    bool report_open(Diagnostics& diagnostics) const;

private:
    bool add_jump(bool Block::Kind::*takes, JumpList Block::*jumps);

    std::vector<std::unique_ptr<Block>> blocks_;
};

}  // namespace tarv::compiler
