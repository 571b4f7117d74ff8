// The cost of an operand list, as the connectives and the row-value comparisons add it up.
#pragma once

namespace tarv {

/// The first operand's cost, then each further one weighted by 0.5, 0.25, 0.0625, ...: the weight is squared,
/// not halved. An empty list costs nothing. `Operands` holds pointers to conditions or to value expressions.
template <class Operands>
void condition_list_cost(const Operands& operands, double& major, double& minor) {
    major = 0;
    minor = 0;
    double weight = 1;
    for (const auto& operand : operands) {
        double x = 0;
        double y = 0;
        operand->GetCost(x, y);
        major += x * weight;
        minor += y * weight;
        weight = weight == 1 ? 0.5 : weight * weight;
    }
}

}  // namespace tarv
