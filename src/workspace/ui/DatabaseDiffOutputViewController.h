#pragma once

#include <QPointer>
#include <cstddef>
#include <filesystem>
#include <string>

#include "editor/ui/CMTextView.h"
#include "platform/ui/ViewController.h"

namespace cobblemere {

class BarButtonItem;

// "Diff Result": compares the two files once, when the screen loads, off the UI thread under the
// progress overlay, and shows the change script, the summary or the error in a read-only text
// view. Share offers the shown text.
class DatabaseDiffOutputViewController : public ViewController {
    Q_OBJECT
public:
    explicit DatabaseDiffOutputViewController(QObject* parent = nullptr);

    // Set before the screen loads.
    std::filesystem::path url1;
    std::filesystem::path url2;
    std::string tableName;  // empty: all tables
    bool onlyShowSummary = false;

    CMTextView* textView() const { return textView_; }
    BarButtonItem* shareBarButtonItem() const { return shareBarButtonItem_; }
    // True until the whole text of the comparison is in the view.
    bool isRunning() const { return running_; }

    void shareButtonPressed();

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

private:
    void runDiff();
    void showText(std::string text);
    void appendPendingText();

    QPointer<CMTextView> textView_;
    BarButtonItem* shareBarButtonItem_ = nullptr;
    bool running_ = false;
    // The text still to go into the view, from the offset on.
    std::string pendingText_;
    std::size_t pendingOffset_ = 0;
};

}  // namespace cobblemere
