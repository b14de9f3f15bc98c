/*
 * Shows a text file that is over the editing limit in a read-only view, with a notice above it
 * giving the reason. viewDidLoad() checks the size, opens the file, hands it to the text view and
 * starts indexSlice(), which books its own next run until the whole file has been read. A refusal
 * or a read failure replaces the notice and raises an alert. The controller owns the open file,
 * and the text view works on a borrowed pointer to it.
 */
#include "editor/ui/LargeTextViewController.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <system_error>

#include "browser/ui/CMFileOpener.h"
#include "editor/LargeTextFile.h"
#include "editor/TextDocumentLimits.h"
#include "editor/ui/LargeTextView.h"
#include "foundation/preferences/CMTextAppearance.h"
#include "foundation/ui/TextAppearanceQt.h"
#include "platform/LocalizedString.h"
#include "platform/ui/NavigationController.h"

namespace cobblemere {

LargeTextViewController::LargeTextViewController(std::filesystem::path url, QObject* parent)
    : ViewController(parent), url_(std::move(url)) {}

LargeTextViewController::~LargeTextViewController() = default;

// Every file system error answers false, as do directories and missing files. The comparison is
// strict, so a file of exactly the maximum size still opens for editing.
bool LargeTextViewController::isLargeTextFile(const std::filesystem::path& url) {
    std::error_code error;
    const auto status = std::filesystem::status(url, error);
    if (error || !std::filesystem::is_regular_file(status)) return false;
    const auto size = std::filesystem::file_size(url, error);
    return !error && size > TextDocumentLimits::maximumFileSize(url);
}

void LargeTextViewController::present(ViewController& presenter, const std::filesystem::path& url) {
    auto* screen = new LargeTextViewController(url);
    CMFileOpener::presentFullScreen(new NavigationController(screen), presenter);
}

QWidget* LargeTextViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    notice_ = new QLabel(view);
    notice_->setWordWrap(true);
    notice_->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(notice_);
    progress_ = new QLabel(view);
    progress_->setContentsMargins(8, 0, 8, 6);
    progress_->hide();
    layout->addWidget(progress_);
    textView_ = new LargeTextView(view);
    textView_->setFont(toQFont(CMTextAppearance::defaultTextFont()));
    textView_->setAccessibleName(QString::fromStdString(url_.filename().string()));
    layout->addWidget(textView_, 1);
    return view;
}

void LargeTextViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    const std::string name = url_.filename().string();
    setTitle(name);
    const auto refuse = [this](const std::string& message) {
        notice_->setText(QString::fromStdString(message));
        showAlert(localizedString("Error"), message);
    };
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(url_, sizeError);
    const std::uintmax_t limit = TextDocumentLimits::maximumReadOnlyTextFileSize;
    // This limit is the read-only one, not the editing limit quoted in the notice below. If the
    // size cannot be read, the check is passed over and opening the file decides.
    if (!sizeError && size > limit) {
        refuse(TextDocumentLimits::tooLargeMessage(url_, size, limit));
        return;
    }
    std::string error;
    file_ = LargeTextFile::open(url_, error);
    if (!file_) {
        refuse(error);
        return;
    }
    const auto [sizeText, limitText] =
        TextDocumentLimits::sizeAndLimitTexts(file_->size(), TextDocumentLimits::maximumFileSize(url_));
    notice_->setText(QString::fromStdString(localizedFormat(
        "“%@” is shown read-only: at %@ it is too large to edit (at most %@).", {name, sizeText, limitText})));
    textView_->setFile(file_.get());
    // The first slice before the first paint: the screen opens showing text.
    indexSlice();
}

void LargeTextViewController::setProgressText(const std::string& text) {
    // The label is made in loadView(), so the view is asked for first; otherwise progress_ could
    // still be null here.
    view();
    progress_->setText(QString::fromStdString(text));
    progress_->setVisible(!text.empty());
}

std::string LargeTextViewController::progressText() const {
    return progress_ ? progress_->text().toStdString() : std::string();
}

void LargeTextViewController::indexSlice() {
    if (!file_ || !textView_) return;
    const bool done = file_->indexSome(bytesPerSlice);
    // Failure is tested before the result of the slice is used. The view lets go of the file
    // first, and returning here books no further slice.
    if (file_->failure()) {
        textView_->setFile(nullptr);
        notice_->setText(QString::fromStdString(*file_->failure()));
        showAlert(localizedString("Error"), *file_->failure());
        return;
    }
    textView_->fileDidGrow();
    // The zero delay lets waiting events run between slices. With this object as the timer's
    // context, Qt drops the call if the controller is destroyed first.
    if (!done) QTimer::singleShot(0, this, [this] { indexSlice(); });
}

}  // namespace cobblemere
