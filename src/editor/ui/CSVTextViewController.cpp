/*
 * Sets up the document screen for CSV: editor font, coding-style tabs and no line wrapping. It
 * works with a document, whose file is opened by the base class, or with preset text alone, which
 * the delegate gets back when the screen disappears. The opener registered here creates the
 * document form and sends large files to another screen.
 */
#include "editor/ui/CSVTextViewController.h"

#include "browser/ui/CMFileOpener.h"
#include "editor/ui/CMTextView.h"
#include "editor/ui/LargeTextViewController.h"
#include "foundation/preferences/CMTextAppearance.h"
#include "foundation/ui/TextAppearanceQt.h"
#include "platform/LocalizedString.h"
#include "platform/TypeRegistry.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace cobblemere {

CSVTextViewController::CSVTextViewController(QObject* parent) : CMTextDocumentViewController(parent) {}

void CSVTextViewController::setEditorDelegate() {
    auto* textView = editorView();
    if (!textView) return;
    // The font comes before the tabs, so that switching them on measures blanks of the right font.
    textView->setFont(toQFont(CMTextAppearance::defaultTextFont()));
    textView->setEnableCodingStyleTab(true);
    textView->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Preset text is in place as soon as the view is made; a document's text replaces it after
    // opening.
    setEditorText(presetText());
}

void CSVTextViewController::viewDidLoad() {
    CMTextDocumentViewController::viewDidLoad();
    if (!textDocument()) setTitle(localizedString("CSV Text"));
    auto* preview = new BarButtonItem(
        localizedString("Quick Look"), [this] { quickLookButtonPressed(); }, this);
    navigationItem().setRightBarButtonItem(preview);
}

void CSVTextViewController::viewDidAppear() {
    CMTextDocumentViewController::viewDidAppear();
    // Only a screen without a document takes the focus at once.
    if (!textDocument() && editorView()) editorView()->setFocus();
}

void CSVTextViewController::viewWillDisappear() {
    CMTextDocumentViewController::viewWillDisappear();
    if (delegate_ && editorView()) delegate_->csvTextViewControllerDidPickCSVText(*this, editorView()->plainText());
}

std::shared_ptr<const QuickLookPreviewData> CSVTextViewController::previewData() const {
    // Previews what the editor holds now, unsaved edits included, or the preset text while there
    // is no editor.
    return std::make_shared<ConcreateQuickLookPreviewData>(
        std::make_shared<TextPreviewData>(editorView() ? editorView()->plainText() : presetText()), "csv");
}

void CSVTextViewController::renewTempPreviewItem() {
    CMTextDocumentViewController::renewTempPreviewItem();
    auto item = tempPreviewItem();
    // The base class renews the item first; only its title is changed here.
    item.previewItemTitle = localizedString("Quick Look") + " (" + title() + ")";
    setTempPreviewItem(std::move(item));
}

void CSVTextViewController::registerFileOpener() {
    CMFileOpener::registerOpener(TypeRegistry::commaSeparatedTextType,
                                 [](ViewController& presenter, const std::filesystem::path& url) {
                                     // Checked before a document is made, so a large file is never
                                     // opened by this screen.
                                     if (LargeTextViewController::isLargeTextFile(url)) {
                                         LargeTextViewController::present(presenter, url);
                                         return;
                                     }
                                     auto* screen = new CSVTextViewController;
                                     screen->setTextDocument(CMTextDocument::make(url));
                                     auto* navigation = new NavigationController(screen);
                                     CMFileOpener::presentFullScreen(navigation, presenter);
                                 });
}

}  // namespace cobblemere
