#include <QAccessible>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

#include "ReaderTestList.h"
#include "UiTestSupport.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/Window.h"

namespace cobblemere {
namespace {

// A reader walks a list by child number up to its child count: every number gives a row's
// column, in row order, and no hidden header slot.
TEST(TableViewAccessibility, EveryChildUpToTheCountIsARowsColumn) {
    Window window;
    auto* rows = new testing::ReaderTestList;
    window.setRootViewController(new NavigationController(rows));
    window.resize(400, 400);
    window.show();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(rows->tableView()->treeWidget());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->tableInterface(), nullptr);
    const auto& expected = testing::ReaderTestList::expected;
    const int columns = list->tableInterface()->columnCount();
    ASSERT_EQ(list->childCount(), static_cast<int>(expected.size()) * columns);
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* child = list->child(i);
        ASSERT_NE(child, nullptr) << i;
        EXPECT_EQ(list->indexOfChild(child), i);
        if (i % columns == 0) {
            EXPECT_EQ(child->text(QAccessible::Name), expected[i / columns].name);
        }
    }
}

// A form: rows drawn by widgets of the screen's own, whose list items carry no text. A reader
// gets each row's title as its first column's name and the value it shows as the second's (and
// as the first's description); a row whose item has texts of its own keeps them.
class FormList : public TableViewController {
public:
    int numberOfRows(TableView&, int) override { return 5; }
    TableViewCell cellForRow(TableView&, IndexPath p) override {
        TableViewCell cell;
        if (p.row == 4) cell = {"Import From", "CSV File", {}};
        return cell;
    }
    void viewWillAppear() override {
        TableViewController::viewWillAppear();
        auto row = [](std::initializer_list<QWidget*> parts) {
            auto* cell = new QWidget;
            auto* layout = new QHBoxLayout(cell);
            for (QWidget* part : parts) {
                part->setParent(cell);
                layout->addWidget(part);
            }
            return cell;
        };
        // A title and the chosen value.
        tableView()->setCellWidget({0, 0}, row({new QLabel("Database"), new QLabel("shop2")}));
        // A title and a button showing the value, as a choice row.
        tableView()->setCellWidget({0, 1}, row({new QLabel("Indentation"), new QPushButton("&Spaces")}));
        // A switch reads by its own name and state: the row reads only its title.
        auto* summary = new QCheckBox;
        summary->setAccessibleName("Only Show Summary");
        tableView()->setCellWidget({0, 2}, row({new QLabel("Only Show Summary"), summary}));
        // Segments: the chosen one is the value.
        auto* tab = new QToolButton;
        tab->setText("Tab");
        auto* comma = new QToolButton;
        comma->setText("Comma");
        auto* segments = new QButtonGroup(tableView());
        for (QToolButton* b : {tab, comma}) {
            b->setCheckable(true);
            segments->addButton(b);
        }
        comma->setChecked(true);
        tableView()->setCellWidget({0, 3}, row({new QLabel("Delimiter"), tab, comma}));
        tableView()->setCellWidget({0, 4}, row({new QLabel("Import From"), new QLabel("CSV File")}));
    }
};

TEST(TableViewAccessibility, FormRowsReadTheirTitleAndValue) {
    Window window;
    auto* form = new FormList;
    window.setRootViewController(new NavigationController(form));
    window.resize(500, 400);
    window.show();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(form->tableView()->treeWidget());
    ASSERT_NE(list, nullptr);
    QAccessibleTableInterface* rows = list->tableInterface();
    ASSERT_NE(rows, nullptr);
    struct Expected {
        QString title, value;
    };
    const std::vector<Expected> expected{
        {"Database", "shop2"},  {"Indentation", "Spaces"},   {"Only Show Summary", ""},
        {"Delimiter", "Comma"}, {"Import From", "CSV File"},
    };
    ASSERT_EQ(rows->rowCount(), static_cast<int>(expected.size()));
    for (int r = 0; r < rows->rowCount(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(rows->cellAt(r, 0)->text(QAccessible::Name), expected[r].title);
        EXPECT_EQ(rows->cellAt(r, 1)->text(QAccessible::Name), expected[r].value);
        EXPECT_EQ(rows->cellAt(r, 0)->text(QAccessible::Description), expected[r].value);
    }
}

}  // namespace
}  // namespace cobblemere
