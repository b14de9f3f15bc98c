#pragma once

#include <QPointer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "browser/ui/QuickLookPreviewBaseViewController.h"
#include "hexeditor/CMHexByteModel.h"
#include "platform/ui/UnsavedWork.h"

class QAbstractButton;
class QLabel;
class QStackedWidget;
class QToolBar;

namespace cobblemere {

class BarButtonItem;
class CMHexEditorView;

// Files larger than this cannot be a value (SQLite's default maximum length of a value).
constexpr std::uint64_t hexEditorMaximumFileSize = 1'000'000'000;
// Files larger than this are read only after the user agrees.
constexpr std::uint64_t hexEditorAskFileSize = 64ull * 1024 * 1024;

// One blob value: the byte grid ("Hex") or a preview of the file type the bytes form
// ("Preview"); Set NULL, Select File, Save, Share and Quick Look in its toolbar; one dropped
// file replaces the bytes. Save hands the bytes to the opener, Set NULL hands none; leaving
// otherwise hands nothing.
class CMHexEditorViewController : public QuickLookPreviewBaseViewController, public UnsavedWorkHolder {
    Q_OBJECT
public:
    using Bytes = CMHexByteModel::Bytes;
    using SaveCallback = std::function<void(std::optional<Bytes>)>;

    explicit CMHexEditorViewController(QObject* parent = nullptr);

    // Set by the opener before the view loads.
    void setPresetData(Bytes bytes) { presetData_ = std::make_shared<const Bytes>(std::move(bytes)); }
    void setReadonlyMode(bool readOnly) { isReadonlyMode_ = readOnly; }
    void setHideToolBarButtonItems(bool hide) { hideToolBarButtonItems_ = hide; }
    void setSaveButtonPressedCallback(SaveCallback callback) { saveButtonPressedCallback_ = std::move(callback); }
    bool isReadonlyMode() const { return isReadonlyMode_; }

    CMHexEditorView* hexEditorView() const { return hexEditorView_; }
    QLabel* descriptionLabel() const { return descriptionLabel_; }
    bool isLoading() const { return loading_; }
    // 0 Hex, 1 Preview.
    int displayType() const;

    // The shown bytes (gathered again from the grid after an edit).
    std::shared_ptr<const Bytes> editedData();
    std::shared_ptr<const QuickLookPreviewData> previewData() const override;

    // Replaces the bytes off the UI thread; the face is chosen again when they are in.
    void loadData(std::shared_ptr<const Bytes> bytes);
    // Reads a picked or dropped file into the value, refusing one too large for a value and
    // asking first for a large one.
    void readFile(const std::filesystem::path& path);

    void setNull();
    void save();
    // Bytes that differ from the ones the editor opened with, not handed on yet: leaving asks.
    bool hasOwnUnsavedWork() override;
    void confirmLeavingOwnWork(std::function<void(bool mayLeave)> answered) override;
    void share();
    void selectFile();
    void switchDisplayType(int index);

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewDidAppear() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A screen that opens takes the keyboard: the bytes, or the shown face's button, unless the
    // keyboard is already inside the screen.
    void takeKeyboard();

    void updateDisplayType();
    void updateDescriptionLabel();
    void showPreview();
    void readFileNow(const std::filesystem::path& path);
    void updateInsertModeButtons();

    std::shared_ptr<const Bytes> presetData_ = std::make_shared<const Bytes>();
    bool isReadonlyMode_ = false;
    bool hideToolBarButtonItems_ = false;
    SaveCallback saveButtonPressedCallback_;
    std::shared_ptr<const Bytes> cacheData_ = std::make_shared<const Bytes>();
    bool isCacheDataStale_ = false;
    bool loading_ = false;

    CMHexEditorView* hexEditorView_ = nullptr;
    QLabel* descriptionLabel_ = nullptr;
    QStackedWidget* faces_ = nullptr;
    QWidget* previewContainer_ = nullptr;
    QPointer<ViewController> preview_;
    QAbstractButton* hexButton_ = nullptr;
    QAbstractButton* previewButton_ = nullptr;
    QAbstractButton* insertButton_ = nullptr;
    QAbstractButton* overwriteButton_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    BarButtonItem* setNullItem_ = nullptr;
    BarButtonItem* selectFileItem_ = nullptr;
    BarButtonItem* saveItem_ = nullptr;
    BarButtonItem* shareItem_ = nullptr;
    BarButtonItem* quickLookItem_ = nullptr;
};

}  // namespace cobblemere
