/*
 * Runs an export sheet in which a segmented control swaps one child page for another. viewDidLoad
 * fills the segments and shows page 0; after that a change of segment goes through
 * showExportTypePage, which makes the page, to embedExportTypePage, which retires the old page and
 * places the new one. dataSource has to be set before the view loads, because it decides how many
 * segments there are and is handed on to each page.
 */
#include "transfer/ui/DataExportViewController.h"

#include <QButtonGroup>
#include <QVBoxLayout>

#include "foundation/ui/CMSegmentedControl.h"
#include "platform/LocalizedString.h"
#include "platform/ui/AccessibleValueControl.h"
#include "platform/ui/NavigationController.h"
#include "transfer/ExportDataProtocol.h"
#include "transfer/ui/DataExportCSVTableViewController.h"
#include "transfer/ui/DataExportInsertStatementTableViewController.h"
#include "transfer/ui/DataExportJSONTableViewController.h"
#include "transfer/ui/DataExportMarkdownTableViewController.h"
#include "transfer/ui/DataExportUpdateStatementTableViewController.h"
#include "transfer/ui/FormTabOrder.h"

namespace cobblemere {

DataExportViewController::DataExportViewController(QObject* parent) : ViewController(parent) {
    setTitle(localizedString("Export"));
}

void DataExportViewController::presentExport(ViewController& from, ExportDataProtocol& source) {
    auto* sheet = new DataExportViewController;
    // Set before presenting, since viewDidLoad reads it to decide which formats to offer.
    sheet->dataSource = &source;
    auto* navigation = new NavigationController(sheet);
    navigation->setModalPresentationStyle(ModalPresentationStyle::formSheet);
    from.present(navigation, true);
}

DataExportCommonTableViewController* DataExportViewController::currentContentViewController() const {
    return currentContentViewController_.data();
}

QWidget* DataExportViewController::loadView() {
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(8);
    exportTypeSegmentedControl_ = new CMSegmentedControl(root);
    exportTypeSegmentedControl_->setAccessibleName(QString::fromStdString(localizedString("Format")));
    layout->addWidget(exportTypeSegmentedControl_, 0, Qt::AlignHCenter);
    return root;
}

void DataExportViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    addCancelToDismissButton();
    // With no source, or one that can't export statements, the loop below stops at index 3, so
    // only CSV, JSON and Markdown are offered.
    const bool statements = dataSource && dataSource->canExportStatements();
    int index = 0;
    for (const char* title : {"CSV", "JSON", "Markdown", "INSERT", "UPDATE"}) {
        if (index >= 3 && !statements) break;
        exportTypeSegmentedControl_->insertSegment(localizedString(title), index++);
    }
    // Selected before the signal is connected, so this can't reach the handler and build the first
    // page twice; the explicit call at the end shows it.
    exportTypeSegmentedControl_->setSelectedSegmentIndex(0);
    AccessibleValueControl::readAsRadioButtons(exportTypeSegmentedControl_->findChild<QButtonGroup*>());
    connect(exportTypeSegmentedControl_, &CMSegmentedControl::valueChanged, this,
            &DataExportViewController::exportTypeSegmentControlValueChanged);
    showExportTypePage(0);
}

void DataExportViewController::exportTypeSegmentControlValueChanged() {
    const int index = exportTypeSegmentedControl_->selectedSegmentIndex();
    // An index outside 0 to 4 leaves the present page alone, whereas showExportTypePage would fall
    // back to CSV.
    if (index >= 0 && index <= 4) showExportTypePage(index);
}

void DataExportViewController::showExportTypePage(int index) {
    DataExportCommonTableViewController* page = nullptr;
    switch (index) {
    case 1:
        page = new DataExportJSONTableViewController;
        break;
    case 2:
        page = new DataExportMarkdownTableViewController;
        break;
    case 3:
        page = new DataExportInsertStatementTableViewController;
        break;
    case 4:
        page = new DataExportUpdateStatementTableViewController;
        break;
    default:
        page = new DataExportCSVTableViewController;
        break;
    }
    embedExportTypePage(page);
}

void DataExportViewController::embedExportTypePage(DataExportCommonTableViewController* page) {
    if (!page) return;
    if (DataExportCommonTableViewController* current = currentContentViewController_) {
        if (current->isAppeared()) current->setAppeared(false);
        if (current->isViewLoaded()) {
            view()->layout()->removeWidget(current->view());
            current->view()->hide();
        }
        current->removeFromParentViewController();
        // Deleted from the event loop rather than here, so that calls still running in the old
        // page can return first.
        current->deleteLater();
    }
    // Given before embedding, so the page has its source by the time its view is asked for.
    page->dataSource = dataSource;
    embedChildViewController(page);
    // The cast relies on loadView having made a QVBoxLayout. Stretch 1 gives the page the height
    // that the selector, added with 0, leaves over.
    static_cast<QVBoxLayout*>(view()->layout())->addWidget(page->view(), 1);
    // Placed at once, so that its rows are where they are drawn before the next event.
    view()->layout()->activate();
    currentContentViewController_ = page;
    // A page chosen while the sheet is shown joins the end of its Tab chain, after the bar's
    // buttons: it is put back right after the format it belongs to.
    std::vector<QWidget*> order = focusableControls(exportTypeSegmentedControl_);
    const std::vector<QWidget*> pageControls = page->controlsInLayoutOrder();
    order.insert(order.end(), pageControls.begin(), pageControls.end());
    chainInTabOrder(order);
}

}  // namespace cobblemere
