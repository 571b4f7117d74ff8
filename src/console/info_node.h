// console/info_node.h
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/node.h"

/// A row of the details that the environment and computer nodes list: a name, a value and a third text.
namespace tarv::console {

class InfoNode final : public Node {
public:
    InfoNode(Node* parent, std::string name, std::optional<std::string> value, std::optional<std::string> details);

    /// Replaces each given text that differs; when one did and a console is given, every view that shows the row's
    /// parent redraws the row.
    void update(Console* console, std::optional<std::string> name, std::optional<std::string> value,
                std::optional<std::string> details);

    std::string_view type_name() const override { return "Info Node"; }
    Guid node_type() const override;
    std::optional<std::string> column_text(int32_t column) const override;

private:
    std::optional<std::string> value_;
    std::optional<std::string> details_;
};

/// Rows reused by their place: the next build updates the rows that are there and adds those that are missing.
class InfoRows {
public:
    void begin() { count_ = 0; }
    void add(Node* parent, Console* console, std::string name, std::optional<std::string> value,
             std::optional<std::string> details);
    size_t count() const { return count_; }
    InfoNode& row(size_t index) const { return *rows_[index]; }
    void insert_into(ResultData& data) const;
    /// The rows past the last build go.
    void drop_unused();

private:
    std::vector<std::unique_ptr<InfoNode>> rows_;
    size_t count_ = 0;
};

}  // namespace tarv::console
