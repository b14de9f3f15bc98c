/*
 * Runs the screen that edits one blob: loadView() builds the widgets, viewDidLoad() wires them and
 * starts loadData(), whose completion fills the grid and picks the face to show. Edits stay in the
 * grid's model and just mark cacheData_ stale; editedData() gathers them when the bytes are
 * needed. presetData_ is the baseline for unsaved work and is left alone when a file is loaded.
 * Picked and dropped files pass the size checks in readFile(), then readFileNow() and loadData(),
 * with the file access for contents kept off the UI thread.
 */
#include "hexeditor/ui/CMHexEditorViewController.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "browser/FileTypeSignature.h"
#include "browser/ui/QuickLookPreviewViewController.h"
#include "database/SQLiteValue.h"
#include "hexeditor/ui/CMHexEditorView.h"
#include "platform/LocalizedString.h"
#include "platform/ui/AccessibleValueControl.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/DocumentPicker.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/UnsavedChangesAlert.h"
#include "foundation/ByteCountText.h"

namespace cobblemere {

namespace {

// The value's bytes as a preview file; the type is sniffed from the bytes' signature.
class HexPreviewData : public QuickLookPreviewData {
public:
    // Shares the buffer instead of copying it, so the bytes stay alive while a worker thread
    // sniffs and writes them.
    explicit HexPreviewData(std::shared_ptr<const CMHexByteModel::Bytes> bytes) : bytes_(std::move(bytes)) {}
    std::string fileTypeExtension() const override {
        return FileTypeSignature::fileExtensionOf(
            std::string_view(reinterpret_cast<const char*>(bytes_->data()), bytes_->size()));
    }
    bool write(const std::filesystem::path& url, std::string& error) const override {
        QFile file(QString::fromStdString(url.string()));
        // A short write counts as a failure too: the written count must equal the full size, or
        // the file's error text is returned.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(bytes_->data()), static_cast<qint64>(bytes_->size())) !=
                static_cast<qint64>(bytes_->size())) {
            error = file.errorString().toStdString();
            return false;
        }
        return true;
    }

private:
    std::shared_ptr<const CMHexByteModel::Bytes> bytes_;
};

// The title is the key for the localized text. The button is merely checkable; the QButtonGroup it
// joins makes the choice exclusive.
QToolButton* faceButton(const std::string& title, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(QString::fromStdString(localizedString(title)));
    button->setCheckable(true);
    button->setAutoRaise(false);
    return button;
}

}  // namespace

CMHexEditorViewController::CMHexEditorViewController(QObject* parent) : QuickLookPreviewBaseViewController(parent) {
    setTitle(localizedString("Hex Editor"));
}

// Answers 0 before loadView() has run, when there are no pages yet.
int CMHexEditorViewController::displayType() const { return faces_ && faces_->currentIndex() == 1 ? 1 : 0; }

std::shared_ptr<const CMHexEditorViewController::Bytes> CMHexEditorViewController::editedData() {
    // Copies out of the model only after an edit; otherwise the same buffer is returned again. A
    // new buffer is made each time, so whoever holds an earlier one keeps its bytes unchanged.
    if (isCacheDataStale_ && hexEditorView_) {
        isCacheDataStale_ = false;
        cacheData_ = std::make_shared<const Bytes>(hexEditorView_->model().editedData());
    }
    return cacheData_;
}

std::shared_ptr<const QuickLookPreviewData> CMHexEditorViewController::previewData() const {
    // The cast is needed because gathering updates the cache. Asking for preview data therefore
    // also takes in pending edits and clears the stale mark.
    return std::make_shared<HexPreviewData>(const_cast<CMHexEditorViewController*>(this)->editedData());
}

QWidget* CMHexEditorViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(8, 6, 8, 6);
    hexButton_ = faceButton("Hex", view);
    previewButton_ = faceButton("Preview", view);
    auto* faceGroup = new QButtonGroup(view);
    // The ids 0 and 1 equal the page indexes in faces_ and the argument of switchDisplayType(), so
    // the three must change together.
    faceGroup->addButton(hexButton_, 0);
    faceGroup->addButton(previewButton_, 1);
    faceGroup->setExclusive(true);
    hexButton_->setChecked(true);
    // One of two, read and keyed as radio buttons.
    AccessibleValueControl::readAsRadioButtons(faceGroup);
    // idClicked is emitted for the user's clicks, not for setChecked(), so the code that checks a
    // button to match the shown face does not come back here.
    QObject::connect(faceGroup, &QButtonGroup::idClicked, this, [this](int id) { switchDisplayType(id); });
    top->addWidget(hexButton_);
    top->addWidget(previewButton_);
    descriptionLabel_ = new QLabel(view);
    descriptionLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addWidget(descriptionLabel_, 1);
    layout->addLayout(top);

    faces_ = new QStackedWidget(view);
    hexEditorView_ = new CMHexEditorView(faces_);
    previewContainer_ = new QWidget(faces_);
    auto* previewLayout = new QVBoxLayout(previewContainer_);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    // The order of adding fixes the indexes: the grid is page 0, the preview page 1.
    faces_->addWidget(hexEditorView_);
    faces_->addWidget(previewContainer_);
    layout->addWidget(faces_, 1);

    // The typing bar: whether typed bytes are inserted or overwrite.
    auto* inputBar = new QHBoxLayout;
    inputBar->setContentsMargins(8, 4, 8, 4);
    overwriteButton_ = faceButton("Overwrite", view);
    insertButton_ = faceButton("Insert", view);
    auto* modeGroup = new QButtonGroup(view);
    modeGroup->addButton(overwriteButton_, 0);
    modeGroup->addButton(insertButton_, 1);
    modeGroup->setExclusive(true);
    AccessibleValueControl::readAsRadioButtons(modeGroup);
    QObject::connect(modeGroup, &QButtonGroup::idClicked, this, [this](int id) {
        setHexKeyboardInsertMode(id == 1);
        // Returns the keyboard to the bytes, so typing can go on in the chosen mode.
        if (hexEditorView_) hexEditorView_->setFocus();
    });
    // The mode can also be toggled from the grid, and the buttons then have to follow.
    QObject::connect(hexEditorView_, &CMHexEditorView::insertModeToggled, this, [this] { updateInsertModeButtons(); });
    inputBar->addWidget(overwriteButton_);
    inputBar->addWidget(insertButton_);
    inputBar->addStretch();
    layout->addLayout(inputBar);

    toolbar_ = new QToolBar(view);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(toolbar_);
    return view;
}

void CMHexEditorViewController::updateInsertModeButtons() {
    // The mode is not stored in this class. It is read back from the shared setting, so the
    // buttons show what typing will do.
    const bool insert = hexKeyboardInsertMode();
    insertButton_->setChecked(insert);
    overwriteButton_->setChecked(!insert);
}

void CMHexEditorViewController::viewDidLoad() {
    QuickLookPreviewBaseViewController::viewDidLoad();
    // Stays hidden until updateDisplayType() has chosen a face, so no empty grid flashes up during
    // the load.
    faces_->hide();
    descriptionLabel_->setText({});
    // An edit only sets a mark here. Copying the whole value at each typed byte would be slow for
    // a large blob.
    QObject::connect(hexEditorView_, &CMHexEditorView::dataChanged, this, [this] {
        isCacheDataStale_ = true;
        updateDescriptionLabel();
    });
    view()->setAcceptDrops(true);
    // Drops are handled for the whole screen in eventFilter(). The grid refuses them itself so
    // that a drag over it reaches this view.
    view()->installEventFilter(this);
    hexEditorView_->setAcceptDrops(false);

    setNullItem_ = new BarButtonItem(
        localizedString("Set NULL"), [this] { setNull(); }, this);
    selectFileItem_ = new BarButtonItem(
        localizedString("Select File"), [this] { selectFile(); }, this);
    saveItem_ = new BarButtonItem(
        localizedString("Save"), [this] { save(); }, this);
    shareItem_ = new BarButtonItem(
        localizedString("Share"), [this] { share(); }, this);
    quickLookItem_ = new BarButtonItem(
        localizedString("Quick Look"), [this] { quickLookButtonPressed(); }, this);
    // Enabled later by updateDisplayType(), if the bytes turn out to have a known type.
    quickLookItem_->setEnabled(false);
    for (auto* item : {setNullItem_, selectFileItem_, saveItem_}) item->setEnabled(!isReadonlyMode_);
    hexEditorView_->setReadonlyMode(isReadonlyMode_);
    overwriteButton_->setVisible(!isReadonlyMode_);
    insertButton_->setVisible(!isReadonlyMode_);
    updateInsertModeButtons();
    // The items exist even when the bar is left empty: updateDisplayType() enables quickLookItem_,
    // and share() looks for the button of shareItem_.
    if (!hideToolBarButtonItems_) {
        for (auto* item : {setNullItem_, selectFileItem_, saveItem_, shareItem_, quickLookItem_}) {
            toolbar_->addAction(item);
            // In the Tab chain (a toolbar's buttons take no focus of their own).
            if (QWidget* button = toolbar_->widgetForAction(item)) button->setFocusPolicy(Qt::TabFocus);
        }
    }
    // Comes last because the completion of the load uses the widgets and toolbar items set up
    // above.
    loadData(presetData_);
}

void CMHexEditorViewController::viewDidAppear() {
    QuickLookPreviewBaseViewController::viewDidAppear();
    // An empty editable value opens with the keyboard on the trail cell.
    if (presetData_->empty() && hexEditorView_ && !hexEditorView_->editingCell() && !loading_)
        hexEditorView_->beginEditingAtEnd();
    // While a load is running this is left to the last step of loadData(), which takes the
    // keyboard once the overlay is gone.
    if (!loading_) takeKeyboard();
}

// ---- loading

void CMHexEditorViewController::loadData(std::shared_ptr<const Bytes> bytes) {
    // A null pointer becomes an empty buffer, so cacheData_ can be dereferenced without a check.
    // presetData_ is not touched, which is why a newly read file counts as unsaved work.
    cacheData_ = bytes ? std::move(bytes) : std::make_shared<const Bytes>();
    isCacheDataStale_ = false;
    loading_ = true;
    // The preview file is sniffed and written off the UI thread; the grid only takes the buffer.
    auto data = std::make_shared<HexPreviewData>(cacheData_);
    // A slot shared by both steps: the worker fills it and the completion empties it. The worker
    // captures no pointer to this controller.
    auto item = std::make_shared<std::optional<CMQLPreviewItem>>();
    auto loaded = cacheData_;
    asyncExec(
        std::nullopt,
        [data, item] {
            CMQLPreviewItem made = makeQuickLookPreviewItem(*data);
            if (made.hasPathExtension()) {
                std::string ignored;  // an unwritten preview shows nothing
                cobblemere::writePreviewFile(made, *data, ignored);
            }
            *item = std::move(made);
        },
        [this, item, loaded] {
            // Must come before updateDisplayType(), which judges the type by the temporary item.
            if (*item) setTempPreviewItem(std::move(**item));
            hexEditorView_->setBytes(loaded);
            // A preview of the former bytes has to go even if the new ones open on Hex. It leaves
            // the controller hierarchy first and is deleted later by the event loop.
            if (preview_) {
                preview_->view()->hide();
                preview_->removeFromParentViewController();
                preview_->deleteLater();
            }
            loading_ = false;
            updateDisplayType();
            // The counterpart of the check in viewDidAppear(), for a load that ends after the
            // screen has appeared.
            if (isAppeared() && loaded->empty() && !hexEditorView_->editingCell()) hexEditorView_->beginEditingAtEnd();
        },
        [this] {
            // Once the overlay has given the screen back its input.
            if (isAppeared()) takeKeyboard();
        });
}

void CMHexEditorViewController::takeKeyboard() {
    QWidget* focus = QApplication::focusWidget();
    // Focus already inside the screen is left where the user put it. No focus widget at all counts
    // as outside.
    if (!isViewLoaded() || !view()->isVisible() || (focus && view()->isAncestorOf(focus))) return;
    // Also false while the faces are still hidden, in which case the checked face button takes the
    // focus.
    if (faces_->isVisible() && faces_->currentWidget() == hexEditorView_) {
        hexEditorView_->setFocus(Qt::OtherFocusReason);
        // On a byte, as a click would put it: typing and a reader start from there.
        hexEditorView_->placeKeyboard();
    } else {
        (previewButton_->isChecked() ? previewButton_ : hexButton_)->setFocus(Qt::OtherFocusReason);
    }
}

void CMHexEditorViewController::showPreview() {
    // Each showing builds a new child from the current temporary item, so callers refresh that
    // item's file beforehand if the bytes have changed.
    if (preview_) {
        preview_->view()->hide();
        preview_->removeFromParentViewController();
        preview_->deleteLater();
    }
    auto* child = new QuickLookPreviewViewController(tempPreviewItem());
    embedChildViewController(child);
    previewContainer_->layout()->addWidget(child->view());
    preview_ = child;
}

void CMHexEditorViewController::updateDisplayType() {
    const bool hasType = tempPreviewItem().hasPathExtension();
    // Having a type is enough to offer the preview; opening on it by itself needs the stricter
    // test below.
    previewButton_->setEnabled(hasType);
    quickLookItem_->setEnabled(hasType);
    // Only types the application shows itself open on Preview.
    const auto extension =
        tempPreviewItem().previewItemURL ? tempPreviewItem().previewItemURL->extension().string() : std::string();
    // The path's extension includes its dot, so ".png" is tested as "png". An empty one is passed
    // as it is, since substr(1) on an empty string throws.
    const bool preview = hasType && isInertPreviewExtension(extension.empty() ? extension : extension.substr(1));
    if (preview) showPreview();
    faces_->setCurrentIndex(preview ? 1 : 0);
    (preview ? previewButton_ : hexButton_)->setChecked(true);
    faces_->show();
    updateDescriptionLabel();
}

void CMHexEditorViewController::updateDescriptionLabel() {
    if (!descriptionLabel_) return;
    // Preview shows the item's title. Hex shows the length taken from the model, so it follows
    // each edit without gathering the bytes.
    if (faces_->currentIndex() == 1) {
        descriptionLabel_->setText(QString::fromStdString(tempPreviewItem().displayTitle()));
        return;
    }
    const auto count = static_cast<std::uint64_t>(hexEditorView_->model().count());
    descriptionLabel_->setText(
        QString::fromStdString(localizedString("Hex") + " (" + byteCountText(count, ByteCountStyle::memory) + ")"));
}

void CMHexEditorViewController::switchDisplayType(int index) {
    // An open cell edit is closed first, so the preview is not made from a value that is still
    // being typed.
    hexEditorView_->endEditing();
    if (index == 1) {
        // The preview shows the bytes as edited; the type stays the one found at loading.
        if (isCacheDataStale_) {
            std::string ignored;
            // Needed only after an edit; with unchanged bytes the file written at loading still
            // serves. The error text is dropped, and the switch goes ahead either way.
            writePreviewFile(ignored);
        }
        showPreview();
    }
    faces_->setCurrentIndex(index == 1 ? 1 : 0);
    (index == 1 ? previewButton_ : hexButton_)->setChecked(true);
    updateDescriptionLabel();
}

// ---- toolbar

void CMHexEditorViewController::setNull() {
    // Checked here as well as on the toolbar item, because the method is public and can be called
    // without the button.
    if (isReadonlyMode_) return;
    // No value means NULL, which differs from the empty blob that save() can hand on. The callback
    // runs before the pop, as leaving may end this screen's life.
    if (saveButtonPressedCallback_) saveButtonPressedCallback_(std::nullopt);
    if (auto* navigation = navigationController()) navigation->popViewController(true);
}

void CMHexEditorViewController::save() {
    // During a load the grid does not hold the new bytes yet, so there is nothing settled to save.
    if (isReadonlyMode_ || loading_) return;
    hexEditorView_->endEditing();
    // Gathering the pieces is one copy; it is done here, so no other thread reads the grid's
    // model (which goes with the screen). The overlay stays up until the bytes are handed on.
    auto bytes = editedData();
    // Both earlier steps are empty; the work is in the last one. It holds its own reference to the
    // buffer, so the callback gets the bytes as they were when Save was pressed.
    asyncExec(localizedString("Saving..."), {}, {}, [this, bytes] {
        if (saveButtonPressedCallback_) saveButtonPressedCallback_(*bytes);
        if (auto* navigation = navigationController()) navigation->popViewController(true);
    });
}

bool CMHexEditorViewController::hasOwnUnsavedWork() {
    // Without a callback there is nobody to hand the bytes to, so leaving has nothing to ask
    // about.
    if (isReadonlyMode_ || !saveButtonPressedCallback_ || !hexEditorView_) return false;
    hexEditorView_->endEditing();
    // Compares contents, not whether an edit took place: changing 41 to 43 and back to 41 leaves
    // nothing unsaved.
    return *editedData() != *presetData_;
}

void CMHexEditorViewController::confirmLeavingOwnWork(std::function<void(bool mayLeave)> answered) {
    // The alert is answered later, when the controller may be gone, so each answer checks this
    // pointer first.
    QPointer<CMHexEditorViewController> self(this);
    presentUnsavedChangesAlert(*this, title(),
                               {[self] {
                                    // Reports that nothing was saved if the screen is gone or its
                                    // bytes are still loading.
                                    if (!self || self->loading_) return false;
                                    // Handed on at once: the screen is about to go.
                                    auto bytes = self->editedData();
                                    if (self->saveButtonPressedCallback_) self->saveButtonPressedCallback_(*bytes);
                                    // The saved bytes become the new baseline, so
                                    // hasOwnUnsavedWork() answers false from now on.
                                    self->presetData_ = bytes;
                                    return true;
                                },
                                [self] {
                                    // Giving up the changes moves the baseline in the same way but
                                    // calls no callback, so the opener gets nothing.
                                    if (self) self->presetData_ = self->editedData();
                                },
                                std::move(answered),
                                {}});
}

void CMHexEditorViewController::share() {
    auto bytes = editedData();
    ShareItem item;
    // This constructor copies the bytes, so the shared item does not depend on the cached buffer.
    item.data = QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()));
    // Sniffed from the bytes as they are now, so the name follows edits: a signature known as png
    // gives "Data.png", an unknown one "Data.bin".
    const auto extension = HexPreviewData(bytes).fileTypeExtension();
    item.suggestedFileName = "Data" + (extension.empty() ? std::string(".bin") : "." + extension);
    QWidget* anchor = toolbar_->widgetForAction(shareItem_);
    // With the toolbar items hidden there is no button, and the sheet is placed at the view's
    // corner instead.
    if (!anchor) anchor = view();
    ShareSheet::present(view(), anchor->mapToGlobal(QPoint(0, 0)), std::move(item),
                        [this](std::optional<std::string> error) {
                            if (error) showAlert(localizedString("Error"), *error);
                        });
}

void CMHexEditorViewController::selectFile() {
    if (isReadonlyMode_) return;
    hexEditorView_->endEditing();
    DocumentPicker::Options options;
    options.title = localizedString("Select File");
    QPointer<CMHexEditorViewController> self(this);
    DocumentPicker::open(view(), options, [self](std::vector<std::filesystem::path> paths) {
        // A cancelled picker gives no paths and changes nothing. Of several paths the first is
        // used.
        if (!self || paths.empty()) return;
        self->readFile(paths.front());
    });
}

void CMHexEditorViewController::readFile(const std::filesystem::path& path) {
    std::error_code error;
    // This overload reports problems through the error code instead of throwing, and learns the
    // size without opening the file.
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        showAlert(localizedString("Error"), error.message());
        return;
    }
    // Refused before anything is read: such a file cannot become a value.
    if (size > hexEditorMaximumFileSize) {
        showAlert(localizedString("Error"),
                  localizedFormat("The file is %@, more than a value can hold (%@).",
                                  {byteCountText(size, ByteCountStyle::memory),
                                   byteCountText(hexEditorMaximumFileSize, ByteCountStyle::memory)}));
        return;
    }
    // Both limits are inclusive: 67,108,864 bytes are read at once and one byte more asks first,
    // while exactly 1,000,000,000 bytes are still accepted after asking.
    if (size <= hexEditorAskFileSize) {
        readFileNow(path);
        return;
    }
    auto* ask = new AlertController(localizedString("Open a large file?"),
                                    localizedFormat("The file is %@. Reading it into the value takes as much memory.",
                                                    {byteCountText(size, ByteCountStyle::memory)}),
                                    AlertController::Style::alert);
    // The answer comes later, so the action holds a guarded pointer and its own copy of the path.
    QPointer<CMHexEditorViewController> self(this);
    ask->addAction({localizedString("Cancel"), AlertAction::Style::cancel, {}});
    ask->addAction({localizedString("Open"), AlertAction::Style::defaultStyle, [self, path] {
                        if (self) self->readFileNow(path);
                    }});
    present(ask);
}

void CMHexEditorViewController::readFileNow(const std::filesystem::path& path) {
    // The outer pointer is the slot shared by both steps; the inner one stays null until the read
    // succeeds. An empty file thus gives a buffer of zero bytes and is not mistaken for a failure.
    auto bytes = std::make_shared<std::shared_ptr<const Bytes>>();
    auto failure = std::make_shared<std::string>();
    asyncExec(
        std::nullopt,
        [path, bytes, failure] {
            QFile file(QString::fromStdString(path.string()));
            if (!file.open(QIODevice::ReadOnly)) {
                *failure = file.errorString().toStdString();
                return;
            }
            // The reported size is an estimate, and the clamp keeps a negative one from turning
            // into a huge allocation.
            Bytes read(static_cast<std::size_t>(std::max<qint64>(0, file.size())));
            const qint64 n = file.read(reinterpret_cast<char*>(read.data()), static_cast<qint64>(read.size()));
            if (n < 0) {
                *failure = file.errorString().toStdString();
                return;
            }
            // A read may return less than asked for: with 100 bytes reserved and 80 read, 80 are
            // kept. Otherwise the value would end in zero bytes that are not in the file.
            read.resize(static_cast<std::size_t>(n));
            *bytes = std::make_shared<const Bytes>(std::move(read));
        },
        [this, bytes, failure] {
            if (!*bytes) {
                showAlert(localizedString("Error"), *failure);
                return;
            }
            // Starts a second background step, which sniffs the type again, so a new file can
            // change the face that is shown.
            loadData(*bytes);
            isCacheDataStale_ = false;
        });
}

// ---- drops

bool CMHexEditorViewController::eventFilter(QObject* watched, QEvent* event) {
    // Returning true ends the handling of a drag event here; other events of the view get false
    // and go on as usual.
    if (watched != view()) return QuickLookPreviewBaseViewController::eventFilter(watched, event);
    // A drag's source is null when it began in another application, which is how drags from this
    // program's own widgets are turned away.
    auto acceptable = [this](const QMimeData* mime, QObject* source) {
        // One file from outside the application, onto an editable value.
        return !isReadonlyMode_ && !source && mime && mime->hasUrls() && mime->urls().size() == 1 &&
               mime->urls().front().isLocalFile();
    };
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events, and the
        // test is repeated as the drag moves.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (acceptable(drag->mimeData(), drag->source())) {
            // Asks for a copy, so the application the file comes from does not treat the drop as a
            // move and remove its original.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!acceptable(drop->mimeData(), drop->source())) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // Goes through readFile(), so a dropped file meets the same size limit and question as a
        // picked one.
        readFile(drop->mimeData()->urls().front().toLocalFile().toStdString());
        return true;
    }
    default:
        return false;
    }
}

}  // namespace cobblemere
