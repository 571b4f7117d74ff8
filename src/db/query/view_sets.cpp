/*
 * Builds empty sets for rows, turning the layouts that a statement or a gathered result declares
 * into columns. A statement gets one set in the order of its outputs and one by the positions of
 * its inputs and mappings. A gathered result gets a single set with its sort keys and, if grouped,
 * a split of its columns into functions and keys.
 */
#include "db/query/view_sets.h"

#include "db/query/rds_grouping.h"

namespace tarv {
namespace {

// Functions name their column from 0, keys from 1. If only the second of three outputs has a
// function, it is entered with column 1 and the keys are 1 and 3.
rds_grouping grouping_of(std::span<const QueryOutput> outputs) {
    rds_grouping group;
    for (uint16_t column = 0; column < outputs.size(); ++column) {
        if (const RdsGroupFunction code = rds_group_function_code(outputs[column].function);
            code != RdsGroupFunction::kNone) {
            group.functions.push_back({column, code});
        } else {
            group.keys.push_back(static_cast<int16_t>(column + 1));
        }
    }
    return group;
}

}  // namespace

std::optional<ViewSets> rds_open_view_sets(const ViewStatement& statement) {
    std::vector<rds_column> outputs;
    for (const ViewOutput& output : statement.outputs) outputs.push_back(output.layout);
    ViewSets sets{rds_open(std::move(outputs), kRdsPacked), nullptr};
    if (!sets.outputs) return std::nullopt;

    // Every column starts as a long one, which is what a mapping needs, and the inputs then
    // overwrite theirs. Each position must be below the total; check_input_positions() ensures
    // that for a statement that was read.
    std::vector<rds_column> inputs(statement.inputs.size() + statement.mappings.size(), kRdsLongColumn);
    if (inputs.empty()) return sets;
    for (const ViewInput& input : statement.inputs) inputs[input.position] = input.layout;
    sets.inputs = rds_open(std::move(inputs), kRdsPacked);
    return sets.inputs ? std::optional(std::move(sets)) : std::nullopt;
}

std::unique_ptr<qp_rds> rds_open_query_output(std::span<const QueryOutput> outputs, uint32_t flags, bool grouped,
                                              RdsKeys sort_keys) {
    std::vector<rds_column> columns;
    for (const QueryOutput& output : outputs) columns.push_back(output.layout);
    auto set = rds_open(std::move(columns), flags);
    if (!set) return nullptr;
    set->sort_keys = std::move(sort_keys);
    if (grouped) set->group = grouping_of(outputs);
    return set;
}

}  // namespace tarv
