/*
 * Lists filter operators in a popover and reports the picked one, matching rows to operators by
 * index.
 */
#include "data/ui/OperatorsMenu.h"

#include "foundation/preferences/Preferences.h"
#include "foundation/preferences/PreferencesGeneral.h"

namespace cobblemere {

OperatorsMenu::OperatorsMenu(QObject* parent) : CMPopoverTableViewController(parent) {
    didSelectedItem = [this](const std::string&, std::size_t index) {
        if (index >= operators.size()) return;
        selectedOperator = operators[index];
        if (didSelectOperator) didSelectOperator(selectedOperator);
    };
}

void OperatorsMenu::viewDidLoad() {
    // Appended before the titles are built, so that titles and operators keep the same indexes and
    // the standard operators keep their places.
    if (Preferences::general().enableRegexpOperator()) operators.push_back(FilterOperator::regexp);
    std::vector<std::string> titles;
    for (FilterOperator op : operators) titles.push_back(cobblemere::title(op));
    setItems(std::move(titles));
    setSelectedItem(cobblemere::title(selectedOperator));
    CMPopoverTableViewController::viewDidLoad();
}

}  // namespace cobblemere
