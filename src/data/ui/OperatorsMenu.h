#pragma once

#include <functional>
#include <vector>

#include "data/FilterOperator.h"
#include "foundation/ui/CMPopoverTableViewController.h"

namespace cobblemere {

// The operator picker: the standard operators, and "regexp" while the preference enables it
// (read when the picker loads). The current operator carries the check mark when listed.
class OperatorsMenu : public CMPopoverTableViewController {
    Q_OBJECT
public:
    explicit OperatorsMenu(QObject* parent = nullptr);

    std::vector<FilterOperator> operators = standardOperators();
    FilterOperator selectedOperator = FilterOperator::like;
    std::function<void(FilterOperator)> didSelectOperator;

protected:
    void viewDidLoad() override;
};

}  // namespace cobblemere
