#include "browser/ui/QuickLookPreviewViewController.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "browser/ui/CMImageScrollView.h"
#include "foundation/UTF8Text.h"
#include "platform/LocalizedString.h"
#include "platform/ui/ShareSheet.h"

namespace cobblemere {

QuickLookPreviewViewController::QuickLookPreviewViewController(CMQLPreviewItem item, QObject* parent)
    : ViewController(parent), item_(std::move(item)) {
    setTitle(item_.previewItemTitle.empty() ? item_.displayTitle() : item_.previewItemTitle);
}

QWidget* QuickLookPreviewViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    QByteArray bytes;
    if (item_.previewItemURL) {
        QFile file(QString::fromStdString(item_.previewItemURL->string()));
        if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    }
    QImage image;
    if (!bytes.isEmpty() && image.loadFromData(bytes)) {
        kind_ = Kind::image;
        auto* imageView = new CMImageScrollView(view);
        layout->addWidget(imageView);
        imageView->setImage(image);
        return view;
    }
    const std::string_view raw(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (raw.find('\0') == std::string_view::npos && isValidUTF8(raw)) {
        kind_ = Kind::text;
        auto* text = new QPlainTextEdit(view);
        text->setReadOnly(true);
        text->setPlainText(QString::fromUtf8(bytes));
        layout->addWidget(text);
        return view;
    }
    kind_ = Kind::other;
    layout->addWidget(new QLabel(QString::fromStdString(localizedString("No preview available")), view));
    auto* save = new QPushButton(QString::fromStdString(localizedString("Save As…")), view);
    QObject::connect(save, &QPushButton::clicked, view, [this, bytes, save] {
        ShareItem share;
        share.data = bytes;
        share.suggestedFileName = item_.previewItemURL ? item_.previewItemURL->filename().string() : "Preview";
        ShareSheet::present(save, save->mapToGlobal(QPoint(0, save->height())), share);
    });
    layout->addWidget(save);
    layout->addStretch();
    return view;
}

}  // namespace cobblemere
