#pragma once

#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <any>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ShellCommand.h"
#include "ShownControls.h"
#include "data/FilterExpression.h"
#include "data/FilterExpressionPersistence.h"
#include "data/ui/FilterEditorTableViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

namespace cobblemere::testing {

// The filter editor presented over `host`, once its tree is read.
inline FilterEditorTableViewController* shownFilterEditor(ViewController* host, int milliseconds = 5000) {
    FilterEditorTableViewController* editor = nullptr;
    waitFor(
        [&] {
            auto* navigation = host ? dynamic_cast<NavigationController*>(host->presentedViewController()) : nullptr;
            editor =
                navigation ? dynamic_cast<FilterEditorTableViewController*>(navigation->topViewController()) : nullptr;
            return editor && editor->filterExpression() && editor->view()->isVisible();
        },
        milliseconds);
    return editor;
}

// The condition rows in table order.
inline std::vector<FilterCell*> conditionCells(FilterEditorTableViewController* editor) {
    std::vector<FilterCell*> cells;
    TableView* table = editor->tableView();
    for (int section = 0; section < table->numberOfSections(); ++section)
        for (int row = 0; row < table->numberOfRows(section); ++row)
            if (FilterCell* cell = editor->filterCell({section, row})) cells.push_back(cell);
    return cells;
}

// Checks a person can use the control, then clicks it.
inline bool clickControl(QWidget* control) {
    if (!control || !isShownInsideWindow(control) || !control->isEnabled()) {
        ADD_FAILURE() << "control not usable: " << (control ? shownName(control).toStdString() : "none");
        return false;
    }
    clickWidget(control);
    return true;
}

// The picker the editor shows (operators, fields or logic words), once shown.
template <typename Menu>
Menu* shownPicker(FilterEditorTableViewController* editor) {
    Menu* menu = nullptr;
    waitFor([&] {
        auto* navigation = dynamic_cast<NavigationController*>(editor->presentedViewController());
        menu = navigation ? dynamic_cast<Menu*>(navigation->topViewController()) : nullptr;
        return menu && menu->view()->isVisible();
    });
    return menu;
}

// Row texts of a picker and the one carrying the check mark (empty when none).
template <typename Menu>
std::pair<std::vector<std::string>, std::string> pickerRows(Menu* menu) {
    std::vector<std::string> rows;
    std::string checked;
    TableView* table = menu->tableView();
    for (int row = 0; row < table->numberOfRows(0); ++row) {
        QTreeWidgetItem* item = table->item({0, row});
        rows.push_back(item->text(0).toStdString());
        if (item->checkState(1) == Qt::Checked) checked = rows.back();
    }
    return {rows, checked};
}

// A filter file written as another program (or an earlier session) would leave it.
inline void writeFilterFile(const std::filesystem::path& path, const FilterExpression& root) {
    std::optional<SQLiteError> error;
    ASSERT_TRUE(FilterExpressionPersistence::writeToFile(path, root, error));
}

// The same from another program while the file is open here: a later modification time, so that
// the change is seen whatever the clock's resolution.
inline void writeFilterFileElsewhere(const std::filesystem::path& path, const FilterExpression& root) {
    std::error_code missing;
    const auto before = std::filesystem::last_write_time(path, missing);
    writeFilterFile(path, root);
    if (!missing) std::filesystem::last_write_time(path, before + std::chrono::seconds(1));
}

inline std::shared_ptr<FilterExpression> condition(
    const std::shared_ptr<FilterExpression>& parent, std::string field, FilterOperator op, std::string value,
    FilterLogicCompoundOperator logic = FilterLogicCompoundOperator::and_) {
    auto node = parent->appendNewChild();
    node->setField(std::move(field));
    node->setExpressionOperator(op);
    node->setValue(std::move(value));
    if (!parent->parent() && parent->childs().size() == 1) logic = FilterLogicCompoundOperator::none;
    node->setLogicCompoundOperator(logic);
    return node;
}

// What the sqlite3 shell reads from a filter file's JSON.
inline std::string jsonOfFile(const std::filesystem::path& file, const std::string& path) {
    return sqlite3Output(":memory:",
                         "SELECT json_extract(readfile(" + std::string("'") + file.string() + "'), '" + path + "');");
}

}  // namespace cobblemere::testing
