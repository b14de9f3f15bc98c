#pragma once

#include <memory>
#include <string>

#include "editor/ui/CMTextDocumentViewController.h"

namespace cobblemere {

class CSVTextViewController;

class CSVTextViewControllerDelegate {
public:
    virtual ~CSVTextViewControllerDelegate() = default;
    virtual void csvTextViewControllerDidPickCSVText(CSVTextViewController& controller, const std::string& text) = 0;
};

// CSV text in the fixed-width editor font with coding-style tabs, previewable as a .csv file.
// Whoever set the delegate hears the text each time the screen disappears.
class CSVTextViewController : public CMTextDocumentViewController {
    Q_OBJECT
public:
    explicit CSVTextViewController(QObject* parent = nullptr);

    CSVTextViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(CSVTextViewControllerDelegate* delegate) { delegate_ = delegate; }

    void setEditorDelegate() override;
    std::shared_ptr<const QuickLookPreviewData> previewData() const override;
    void renewTempPreviewItem() override;

    // Makes CSV files open in this screen from the document browser.
    static void registerFileOpener();

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

private:
    CSVTextViewControllerDelegate* delegate_ = nullptr;
};

}  // namespace cobblemere
