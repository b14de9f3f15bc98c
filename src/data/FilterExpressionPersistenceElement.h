#pragma once

#include "data/FilterLogicCompoundOperator.h"
#include "data/FilterOperator.h"

#include <string>
#include <vector>

namespace cobblemere {

// One node of a filter tree as the filter file stores it; the nesting of `childs` is the tree.
struct FilterExpressionPersistenceElement {
    bool enable = true;
    FilterLogicCompoundOperator logicCompoundOperator = FilterLogicCompoundOperator::and_;
    std::string field;
    FilterOperator expressionOperator = FilterOperator::like;
    std::string value;
    std::vector<FilterExpressionPersistenceElement> childs;

    friend bool operator==(const FilterExpressionPersistenceElement&,
                           const FilterExpressionPersistenceElement&) = default;
};

}  // namespace cobblemere
