#pragma once

#include "browser/PreviewData.h"
#include "platform/ui/ViewController.h"

class QLabel;
class QPdfDocument;
class QVBoxLayout;

namespace cobblemere {

class MediaPreviewView;

// The in-application preview of one preview file: text in a read-only view, images zoomable,
// PDF documents page by page, audio and video with a player. Anything else (and a file of those
// kinds that cannot be read) is offered to the desktop's default application or for saving.
class QuickLookPreviewViewController : public ViewController {
    Q_OBJECT
public:
    explicit QuickLookPreviewViewController(CMQLPreviewItem item, QObject* parent = nullptr);
    const CMQLPreviewItem& item() const { return item_; }

    enum class Kind { text, image, pdf, audio, video, other };
    Kind kind() const { return kind_; }

    // The shown document's pages (0 unless a PDF is shown) and the player (audio and video).
    int pageCount() const;
    MediaPreviewView* mediaView() const { return media_; }

protected:
    QWidget* loadView() override;

private:
    void showPdf(QVBoxLayout* layout, QPdfDocument* document);
    // The file's reason, if any, then "Save As…".
    void offerOtherActions(QVBoxLayout* layout, const QString& reason);

    CMQLPreviewItem item_;
    Kind kind_ = Kind::other;
    QPdfDocument* pdf_ = nullptr;
    MediaPreviewView* media_ = nullptr;
};

}  // namespace cobblemere
