/*
 * Fills a popover list with the titles of the logic operators and turns a picked row back into its
 * operator, which it stores and passes to didSelectOperator.
 */
#include "data/ui/LogicCompoundMenu.h"

namespace cobblemere {

LogicCompoundMenu::LogicCompoundMenu(QObject* parent) : CMPopoverTableViewController(parent) {
    didSelectedItem = [this](const std::string&, std::size_t index) {
        if (index >= logicCompoundOperators.size()) return;
        selectedOperator = logicCompoundOperators[index];
        if (didSelectOperator) didSelectOperator(selectedOperator);
    };
}

// Titles follow the order of logicCompoundOperators, so a picked index finds its operator there;
// the items are set before the base class loads.
void LogicCompoundMenu::viewDidLoad() {
    std::vector<std::string> titles;
    for (auto op : logicCompoundOperators) titles.push_back(cobblemere::title(op));
    setItems(std::move(titles));
    // none is never offered, so it shows no check mark.
    setSelectedItem(selectedOperator == FilterLogicCompoundOperator::none ? std::string()
                                                                          : cobblemere::title(selectedOperator));
    CMPopoverTableViewController::viewDidLoad();
}

}  // namespace cobblemere
