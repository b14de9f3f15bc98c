/*
 * Declares a popover list whose owner sets the current operator before the view loads and hears of
 * a pick through a callback.
 */
#pragma once

#include <functional>
#include <vector>

#include "data/FilterLogicCompoundOperator.h"
#include "foundation/ui/CMPopoverTableViewController.h"

namespace cobblemere {

// The logic word picker: AND and OR (never none).
class LogicCompoundMenu : public CMPopoverTableViewController {
    Q_OBJECT
public:
    explicit LogicCompoundMenu(QObject* parent = nullptr);

    // Doubles as the row order: the picked index is looked up in this vector.
    std::vector<FilterLogicCompoundOperator> logicCompoundOperators{FilterLogicCompoundOperator::and_,
                                                                    FilterLogicCompoundOperator::or_};
    FilterLogicCompoundOperator selectedOperator = FilterLogicCompoundOperator::and_;
    std::function<void(FilterLogicCompoundOperator)> didSelectOperator;

protected:
    void viewDidLoad() override;
};

}  // namespace cobblemere
