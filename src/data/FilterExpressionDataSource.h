#pragma once

#include <string>
#include <vector>

namespace cobblemere {

// Supplies the column names a filter may test (table order); the filter editor implements it.
class FilterExpressionDataSource {
public:
    virtual ~FilterExpressionDataSource() = default;
    virtual std::vector<std::string> filterExpressionFields() const = 0;
};

}  // namespace cobblemere
