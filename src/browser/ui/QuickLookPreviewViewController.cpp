/*
 * Shows a file in the first viewer that can take it. The whole file is read into memory and tried
 * as an image, then by MIME type as PDF, audio or video, then as UTF-8 text. What fits none of
 * these, or fails to load as PDF or media, gets a reason and a button to save a copy. The chosen
 * kind is recorded while the view is built, so it is meaningful only after loadView() has run.
 */
#include "browser/ui/QuickLookPreviewViewController.h"

#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMimeDatabase>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "browser/ui/CMImageScrollView.h"
#include "browser/ui/MediaPreviewView.h"
#include "foundation/UTF8Text.h"
#include "foundation/ui/OpenExternalURL.h"
#include "platform/LocalizedString.h"
#include "platform/ui/ShareSheet.h"

namespace cobblemere {

namespace {

QString text(const char* key) { return QString::fromStdString(localizedString(key)); }

// The kind a file of that MIME type is shown as, by its name and content; `other` for kinds
// without a viewer here.
QuickLookPreviewViewController::Kind kindOfMimeType(const QMimeType& type) {
    using Kind = QuickLookPreviewViewController::Kind;
    // Tests inheritance, so types derived from PDF also count, whereas audio and video go by the
    // name's prefix.
    if (type.inherits("application/pdf")) return Kind::pdf;
    const QString name = type.name();
    if (name.startsWith("audio/")) return Kind::audio;
    if (name.startsWith("video/")) return Kind::video;
    return Kind::other;
}

}  // namespace

QuickLookPreviewViewController::QuickLookPreviewViewController(CMQLPreviewItem item, QObject* parent)
    : ViewController(parent), item_(std::move(item)) {
    setTitle(item_.previewItemTitle.empty() ? item_.displayTitle() : item_.previewItemTitle);
}

// Zero until a PDF has been shown, and for the other kinds.
int QuickLookPreviewViewController::pageCount() const { return pdf_ ? pdf_->pageCount() : 0; }

QWidget* QuickLookPreviewViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    QByteArray bytes;
    // With no URL the path stays empty. That case, an unreadable file and an empty file all leave
    // `bytes` empty and skip the image and media viewers.
    const QString path = item_.previewItemURL ? QString::fromStdString(item_.previewItemURL->string()) : QString();
    if (!path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    }
    QImage image;
    // Decided by whether the bytes decode, not by the file name, so an image with a wrong
    // extension is still shown as one.
    if (!bytes.isEmpty() && image.loadFromData(bytes)) {
        kind_ = Kind::image;
        auto* imageView = new CMImageScrollView(view);
        layout->addWidget(imageView);
        imageView->setImage(image);
        return view;
    }
    const Kind mediaKind =
        bytes.isEmpty() ? Kind::other : kindOfMimeType(QMimeDatabase().mimeTypeForFileNameAndData(path, bytes));
    if (mediaKind == Kind::pdf) {
        auto* document = new QPdfDocument(view);
        // The document loads from the path again, not from `bytes`. A file that opens but has no
        // pages is treated as unreadable.
        if (document->load(path) == QPdfDocument::Error::None && document->pageCount() > 0) {
            showPdf(layout, document);
            return view;
        }
        // It is a child of the view and would otherwise stay there unused. pdf_ has not been set
        // yet, so nothing points to it.
        delete document;
        kind_ = Kind::other;
        offerOtherActions(layout, text("The PDF document cannot be read."));
        return view;
    }
    if (mediaKind == Kind::audio || mediaKind == Kind::video) {
        kind_ = mediaKind;
        media_ = new MediaPreviewView(path, mediaKind == Kind::video, view);
        layout->addWidget(media_, 1);
        // Single shot, because each call adds a label and buttons to the layout, and a player may
        // report several errors. The message appears below the disabled controls.
        connect(
            media_, &MediaPreviewView::failed, view,
            [this, layout](const QString& reason) { offerOtherActions(layout, reason); }, Qt::SingleShotConnection);
        return view;
    }
    const std::string_view raw(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // A zero byte is valid UTF-8, so it is tested separately to keep binary data out of the text
    // view.
    if (raw.find('\0') == std::string_view::npos && isValidUTF8(raw)) {
        kind_ = Kind::text;
        auto* textView = new QPlainTextEdit(view);
        textView->setReadOnly(true);
        textView->setPlainText(QString::fromUtf8(bytes));
        layout->addWidget(textView);
        return view;
    }
    kind_ = Kind::other;
    offerOtherActions(layout, text("No preview available"));
    return view;
}

// Takes a loaded document with at least one page that is already owned by the view, and adds the
// page display with a page counter below it.
void QuickLookPreviewViewController::showPdf(QVBoxLayout* layout, QPdfDocument* document) {
    kind_ = Kind::pdf;
    pdf_ = document;
    QWidget* view = layout->parentWidget();
    auto* pages = new QPdfView(view);
    pages->setAccessibleName(text("PDF Document"));
    pages->setPageMode(QPdfView::PageMode::MultiPage);
    pages->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    pages->setDocument(document);
    auto* where = new QLabel(view);
    where->setAccessibleName(text("Page"));
    // The navigator counts pages from 0, so page 0 of a 12-page document reads "Page 1 of 12".
    auto showPage = [where, document](int page) {
        where->setText(QString::fromStdString(
            localizedFormat("Page %@ of %@", {std::to_string(page + 1), std::to_string(document->pageCount())})));
    };
    // The signal reports changes only, so the first page is written by hand.
    showPage(0);
    connect(pages->pageNavigator(), &QPdfPageNavigator::currentPageChanged, where, showPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages, 1);
    layout->addWidget(where, 0, Qt::AlignHCenter);
}

void QuickLookPreviewViewController::offerOtherActions(QVBoxLayout* layout, const QString& reason) {
    QWidget* view = layout->parentWidget();
    layout->addWidget(new QLabel(reason, view));
    auto* buttons = new QHBoxLayout;
    const std::optional<std::filesystem::path> url = item_.previewItemURL;
    // Also true only when a URL exists, which the click handler relies on when it dereferences
    // `url`: a disabled button cannot be clicked.
    const bool written = url && std::filesystem::is_regular_file(*url);
    // Nothing is handed to another application: a kind without a viewer here may be anything
    // (a database blob's bytes, say), so the only offer is to save a copy.
    auto* save = new QPushButton(text("Save As…"), view);
    save->setEnabled(written);
    // The URL is captured by value, so the handler does not depend on this controller.
    connect(save, &QPushButton::clicked, view, [url, save] {
        QFile file(QString::fromStdString(url->string()));
        // The file is read again at the click, as it may have gone since the view was built; then
        // nothing is presented.
        if (!file.open(QIODevice::ReadOnly)) return;
        ShareItem share;
        share.data = file.readAll();
        share.suggestedFileName = url->filename().string();
        // Anchors the sheet at the button's lower left corner, in screen coordinates.
        ShareSheet::present(save, save->mapToGlobal(QPoint(0, save->height())), share);
    });
    buttons->addWidget(save);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addStretch();
}

}  // namespace cobblemere
