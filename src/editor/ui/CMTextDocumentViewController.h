#pragma once

#include <QPointer>
#include <memory>
#include <string>

#include "browser/ui/QuickLookPreviewBaseViewController.h"
#include "editor/CMTextDocument.h"
#include "platform/ui/UnsavedWork.h"

class QLineEdit;

namespace cobblemere {

class CMTextView;

// The base of every screen showing one text in a text view: either a preset text, or the text
// of a document kept up to date on every change. Editability follows the document's state, its
// errors are shown as alerts, and the document is closed (saving it) when the screen goes away.
class CMTextDocumentViewController : public QuickLookPreviewBaseViewController,
                                     public CMTextDocumentDelegate,
                                     public UnsavedWorkHolder {
    Q_OBJECT
public:
    explicit CMTextDocumentViewController(QObject* parent = nullptr);
    ~CMTextDocumentViewController() override;

    CMTextView* editorView() const { return editorView_; }
    // Stores the view and runs setEditorDelegate.
    void setEditorView(CMTextView* view);

    const std::string& presetText() const { return presetText_; }
    void setPresetText(std::string text) { presetText_ = std::move(text); }
    const std::shared_ptr<CMTextDocument>& textDocument() const { return textDocument_; }
    // Also makes this screen the document's delegate.
    void setTextDocument(std::shared_ptr<CMTextDocument> document);
    bool startLoadDataAtViewDidLoad() const { return startLoadDataAtViewDidLoad_; }
    void setStartLoadDataAtViewDidLoad(bool value) { startLoadDataAtViewDidLoad_ = value; }

    // Shows the text under the progress overlay: the preset text at once, or the document's
    // after opening it.
    virtual void loadData();
    virtual void setEditorDelegate();
    virtual void didLoadText();
    virtual void applyDocumentText(CMTextDocument& document, bool isRealTime);

    // The text view changed or editing ended: the whole text goes to the document.
    void textViewDidChange();
    void textViewDidEndEditing();
    void doneButtonPressed();

    // The find bar above the text (Ctrl+F).
    void showFindBar();
    QLineEdit* findField() const { return findField_; }
    bool findNext(bool backward = false);

    // Document delegate.
    void textDocumentDidEnableEditing(CMTextDocument& document) override;
    void textDocumentDidDisableEditing(CMTextDocument& document) override;
    void textDocumentDidUpdateContent(CMTextDocument& document, bool isRealTime) override;
    void textDocumentDidFail(CMTextDocument& document, const CMTextDocumentFailure& failure,
                             bool userInteractionPermitted) override;
    // The file changed elsewhere while edited here: the user reloads it, keeps this text or waits.
    void textDocumentDidDetectConflict(CMTextDocument& document) override;

    // Unsaved work is text that could not be written: the document is saved first, so only a
    // failed write (a full disk) keeps the screen and asks to keep editing, discard the changes
    // or save them elsewhere.
    bool hasOwnUnsavedWork() override;
    void confirmLeavingOwnWork(std::function<void(bool mayLeave)> answered) override;

protected:
    QWidget* loadView() override;
    // The text view the screen shows; a subclass returns its own kind of view.
    virtual CMTextView* makeEditorView(QWidget* parent);
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    // Replaces the view's text without it counting as the user's edit.
    void setEditorText(const std::string& text);
    // True while setEditorText replaces the view's text.
    bool isSettingText() const { return settingText_; }
    void hideHUD();

private:
    QPointer<CMTextView> editorView_;
    std::string presetText_;
    std::shared_ptr<CMTextDocument> textDocument_;
    bool startLoadDataAtViewDidLoad_ = true;
    bool settingText_ = false;
    // While leaving, a failed save is told in the question, not in an alert of its own.
    bool savingBeforeLeaving_ = false;
    std::string leavingSaveFailure_;
    QWidget* findBar_ = nullptr;
    QLineEdit* findField_ = nullptr;
};

}  // namespace cobblemere
