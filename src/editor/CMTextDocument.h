#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FolderWatcher.h"

namespace cobblemere {

class CMTextDocument;

enum class CMTextDocumentError {
    unableToParseText,   // the file's bytes do not decode to text
    unableToEncodeText,  // the text does not encode as UTF-8
};

// "Unable to parse text." / "Unable to encode text."
std::string localizedDescription(CMTextDocumentError error);

// What a failed read or save reports: the document's own error when it is one, else the file
// system's reason.
struct CMTextDocumentFailure {
    std::optional<CMTextDocumentError> error;
    std::string description;
};

// The one listener of a document: its owning screen.
class CMTextDocumentDelegate {
public:
    virtual ~CMTextDocumentDelegate() = default;
    virtual void textDocumentDidEnableEditing(CMTextDocument& document) = 0;
    virtual void textDocumentDidDisableEditing(CMTextDocument& document) = 0;
    // isRealTime: the text came from another document of the same file.
    virtual void textDocumentDidUpdateContent(CMTextDocument& document, bool isRealTime) = 0;
    virtual void textDocumentDidFail(CMTextDocument& document, const CMTextDocumentFailure& failure,
                                     bool userInteractionPermitted) = 0;
    // A save found the file changed elsewhere while this document held unsaved edits: nothing was
    // written. The screen lets the user take the file's text (resolveConflictTakingFile) or write
    // the document's over it (resolveConflictKeepingMine); until then both versions are kept.
    virtual void textDocumentDidDetectConflict(CMTextDocument&) {}
};

// "<name> (conflicted copy).<ext>" beside `file`, numbered (" 2", " 3" …) when taken.
std::filesystem::path conflictedCopyURL(const std::filesystem::path& file);

// Bytes of a file as UTF-8 text: UTF-16 with a byte-order mark, else UTF-8, else the detected
// encoding. A file holding NUL bytes without a UTF-16 byte-order mark is binary: no value.
std::optional<std::string> decodeTextFileContents(std::string_view bytes);

// Writes `bytes` beside `path` in a temporary file, flushes it to disk and renames it over
// `path`, so a reader never sees half a file. False with the reason on failure.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string& error);

// The file-backed model of a plain-text file (SQL scripts, CSV files, filter files): read as
// UTF-8 or in the detected encoding, saved as UTF-8. Edits posted to one document reach every
// other open document of the same file at once. Changes are saved shortly after the last edit,
// on close and when the application ends (TextDocumentRegistry::saveAllDocuments). A change
// made to the file by someone else reloads an unedited document and puts an edited one in
// conflict, so that neither side's text is overwritten silently. UI thread only, except where
// noted; state callbacks are delivered through DispatchQueue::main().
class CMTextDocument : public std::enable_shared_from_this<CMTextDocument> {
public:
    // Document state flags; normal is none of them.
    enum State : unsigned {
        normal = 0,
        closed = 1u << 0,
        inConflict = 1u << 1,
        savingError = 1u << 2,
        editingDisabled = 1u << 3,
    };

    static std::shared_ptr<CMTextDocument> make(std::filesystem::path fileURL);
    virtual ~CMTextDocument();
    CMTextDocument(const CMTextDocument&) = delete;
    CMTextDocument& operator=(const CMTextDocument&) = delete;

    const std::filesystem::path& fileURL() const { return fileURL_; }
    // The type identifier of the file's extension; none when no type declares it.
    std::optional<std::string> fileType() const;

    const std::string& text() const { return text_; }
    CMTextDocumentDelegate* delegate() const { return delegate_; }
    void setDelegate(CMTextDocumentDelegate* delegate) { delegate_ = delegate; }

    unsigned documentState() const { return state_; }
    bool hasUnsavedChanges() const { return unsaved_; }
    // The file opened is one the user could not open for writing: editing stays disabled and
    // nothing is written to it (the text can still go elsewhere with saveTo).
    bool isReadOnly() const { return readOnly_; }

    // Reads the file and, on success, enters the normal state (editing disabled for a file the
    // user may not write) and starts following outside changes. The completion runs before open returns; a failure is
    // also reported to the delegate through textDocumentDidFail.
    void open(const std::function<void(bool success)>& completion = {});
    // Saves recorded changes, stops following the file and enters the closed state.
    // Completion: whether the final save (if one was needed) succeeded.
    void close(const std::function<void(bool success)>& completion = {});

    // The owner's edit: takes the text, tells the delegate (isRealTime as given), records a
    // change (saved after the autosave delay) and hands the text to every other open document
    // of the same file, before returning.
    virtual void postContentUpdated(std::string newText, bool isRealTime = false);

    // Writes the text now when changes are recorded. False when nothing was written: a failed
    // write (textDocumentDidFail), or the file changed elsewhere since this document read or
    // wrote it (the conflict state and textDocumentDidDetectConflict); the changes stay recorded.
    bool save();
    bool isInConflict() const { return (state_ & inConflict) != 0; }
    // Saving with nobody left to ask (closing, quitting): in conflict the file is left as it is
    // and the text goes beside it (conflictedCopy). False when the text could not be written.
    bool saveKeepingConflicts();
    // Ends a conflict by writing this document's text over the file. False when the write failed.
    bool resolveConflictKeepingMine();
    // Ends a conflict by reading the file again, dropping this document's unsaved edits; the
    // delegate and the other documents of the file hear of the new text. False when the file
    // could not be read (the conflict stays).
    bool resolveConflictTakingFile();
    // Where the last close or release in conflict saved this document's text; none otherwise.
    const std::optional<std::filesystem::path>& conflictedCopy() const { return conflictedCopy_; }
    // Drops the recorded changes: nothing is written for them any more (the file keeps what it
    // holds). The text stays as it is until the owner replaces it.
    void discardChanges();
    // Writes the text to another file (the person chose to keep it elsewhere because this one
    // cannot take it); the changes then count as saved. False with the reason when the write failed.
    bool saveTo(const std::filesystem::path& url, CMTextDocumentFailure& failure);
    // Encodes the text for saving: the UTF-8 bytes, or unableToEncodeText when the text is not
    // valid UTF-8.
    std::optional<std::string> contentsForSaving(CMTextDocumentFailure& failure) const;

    // Delay between the last edit and the automatic save (default 1 s).
    static void setAutosaveDelay(std::chrono::milliseconds delay);
    static std::chrono::milliseconds autosaveDelay();

    // Content-updated notification name, posted with this document as object after every edit.
    static constexpr const char* contentUpdatedNotificationName = "CMQueryDocumentContentUpdatedNotificationName";

    // Sets state flags as the document machinery would (editing disabled, conflict resolved …);
    // the delegate hears of it on the main queue. A read-only document stays editing disabled.
    void setDocumentState(unsigned state);

protected:
    explicit CMTextDocument(std::filesystem::path fileURL);
    // Called on the main queue after every state change.
    virtual void handleDocumentStateChanged();
    // Another document `sender` of the same file changed its text.
    virtual void handleAdditionalEvent(CMTextDocument& sender);

private:
    friend class TextDocumentRegistry;
    bool readFile(CMTextDocumentFailure& failure);
    void fail(const CMTextDocumentFailure& failure);
    void scheduleAutosave();
    void startWatching();
    void handleFolderEvent();
    void rememberFileStamp();
    bool fileChangedSinceStamp() const;
    void enterConflict();
    // Closing or releasing in conflict: the file stays as it is, the text goes beside it.
    void keepConflictedText();

    std::filesystem::path fileURL_;
    std::string registryKey_;
    std::string text_;
    CMTextDocumentDelegate* delegate_ = nullptr;
    unsigned state_ = closed;
    bool unsaved_ = false;
    bool readOnly_ = false;
    bool registered_ = false;
    unsigned long long autosaveGeneration_ = 0;
    // Size and modification time of the file as this document last read or wrote it.
    std::optional<std::pair<std::uintmax_t, std::filesystem::file_time_type>> fileStamp_;
    FolderWatch watch_;
    std::optional<std::filesystem::path> conflictedCopy_;
};

}  // namespace cobblemere
