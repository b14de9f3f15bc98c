#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/ui/CMPopoverTableViewController.h"

namespace cobblemere {

// The field picker: the table's columns; the check mark on the exact (case-sensitive) match.
class FieldsMenu : public CMPopoverTableViewController {
    Q_OBJECT
public:
    explicit FieldsMenu(QObject* parent = nullptr);

    std::vector<std::string> fields;
    std::string selectedField;
    std::function<void(const std::string&)> didSelectField;

protected:
    void viewDidLoad() override;
};

}  // namespace cobblemere
