#pragma once

#include <QLabel>
#include <QPointer>
#include <filesystem>
#include <memory>

#include "editor/LargeTextFile.h"
#include "editor/ui/LargeTextView.h"
#include "platform/ui/ViewController.h"

namespace cobblemere {

class LargeTextFile;

// A text document too large for the editable text screens, shown read-only with a line that
// says why. The file's lines are found a slice per turn of the event loop, so its first lines
// show at once and the window keeps answering while the rest is read.
class LargeTextViewController : public ViewController {
    Q_OBJECT
public:
    explicit LargeTextViewController(std::filesystem::path url, QObject* parent = nullptr);
    ~LargeTextViewController() override;

    // Whether a SQL script or CSV file at `url` opens here rather than in its editable screen:
    // a regular file larger than the text screens take.
    static bool isLargeTextFile(const std::filesystem::path& url);
    // Opens the file read-only in this screen, full-screen over `presenter` as the text screens open.
    static void present(ViewController& presenter, const std::filesystem::path& url);

    LargeTextView* textView() const { return textView_; }
    // A line under the notice (a run's progress); empty hides it.
    void setProgressText(const std::string& text);
    std::string progressText() const;
    // Whether the file is shown (not refused).
    bool showsFile() const { return file_ && !file_->failure(); }
    const LargeTextFile* file() const { return file_.get(); }
    // Bytes read per turn of the event loop while the lines are found.
    static constexpr std::size_t bytesPerSlice = 1u << 20;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

private:
    void indexSlice();

    std::filesystem::path url_;
    std::unique_ptr<LargeTextFile> file_;
    QPointer<LargeTextView> textView_;
    QPointer<QLabel> notice_;
    QPointer<QLabel> progress_;
};

}  // namespace cobblemere
