// Reference conditions: "value [FROM name] REFERS TO target" and "target REFERRED BY value".
#pragma once

#include <string>
#include <vector>

#include "db/classic/query_tree.h"

namespace tarv::classic {

enum class ReferenceForm { kRefersTo, kReferredBy };

struct qp_refspec {
    ReferenceForm form;
    qp_operand* value;
    std::string target;  // a table, or a table and one of its columns
    std::string from;    // a dictionary table or column that the value stands for; may be empty
    std::vector<std::string> path;
    QpCode unref_mode;  // a reference operator, or kNone
};

/// The AND chain of a reference condition, with a leaf for each step from the target back to the value; null after
/// an error. The tables between the two are added to the block, and their dependencies to the query.
qp_node* qc_reference(qp_select& block, const qp_refspec& spec);

}  // namespace tarv::classic
