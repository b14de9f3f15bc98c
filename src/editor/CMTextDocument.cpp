/*
 * Keeps the text of one file in memory and moves it between editor, disk and other documents open
 * on the same file. Opening reads and decodes the file, registers the document and watches its
 * folder; each edit re-arms a delayed save and passes the text to the other documents. A stamp of
 * size and modification time, taken after each read or write, tells the document's own writes from
 * foreign ones. If the file changed elsewhere while edits are unsaved, saving stops until the
 * conflict is resolved, or the edits go to a separate copy on closing. State changes reach the
 * delegate later, through the main queue.
 */
#include "editor/CMTextDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "editor/TextDocumentLimits.h"
#include "editor/TextDocumentRegistry.h"
#include "foundation/FileUtilities.h"
#include "foundation/TextEncodingDetection.h"
#include "foundation/UTF8Text.h"
#include "platform/AtomicFileWriter.h"
#include "platform/DispatchQueue.h"
#include "platform/LocalizedString.h"
#include "platform/NotificationCenter.h"
#include "platform/TypeRegistry.h"

namespace cobblemere {

namespace {

// Shared by all documents and read when a save is scheduled, so a new delay applies from the next
// edit on.
std::atomic<long long> autosaveDelayMs{1000};

// Writes one code point as one to four bytes: U+20AC becomes E2 82 AC. Surrogates are not checked
// here; decodeUTF16 rejects unpaired ones before calling.
void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 after its byte-order mark; no value on an odd length or an unpaired surrogate.
std::optional<std::string> decodeUTF16(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t i) -> char16_t {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate needs two more bytes pair after its own, up to index i + 3.
            if (i + 3 >= bytes.size()) return std::nullopt;
            char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra step of 2 below skips the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
        appendUTF8(out, c);
    }
    return out;
}

}  // namespace

std::string localizedDescription(CMTextDocumentError error) {
    switch (error) {
    case CMTextDocumentError::unableToParseText:
        return localizedString("Unable to parse text.");
    case CMTextDocumentError::unableToEncodeText:
        return localizedString("Unable to encode text.");
    }
    return {};
}

std::optional<std::string> decodeTextFileContents(std::string_view bytes) {
    if (bytes.size() >= 2) {
        auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
        // The marks must be tested before the NUL check, since plain ASCII text in UTF-16 has a
        // NUL in every unit. The mark is dropped, and a later save writes UTF-8 without it.
        if (b0 == 0xFF && b1 == 0xFE) return decodeUTF16(bytes.substr(2), false);
        if (b0 == 0xFE && b1 == 0xFF) return decodeUTF16(bytes.substr(2), true);
    }
    // A NUL byte means binary data: decoding it as an 8-bit text and saving it back as UTF-8
    // would destroy the file.
    if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
    return decodeDetectingEncoding(bytes);
}

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string& error) {
    AtomicFileWriter writer(path);
    // The first step that fails skips the rest; error is left untouched on success.
    if (writer.open() && writer.write(bytes) && writer.commit()) return true;
    error = std::strerror(writer.errorCode());
    return false;
}

std::filesystem::path conflictedCopyURL(const std::filesystem::path& file) {
    const std::string stem = file.stem().string();
    const std::string extension = file.extension().string();
    std::error_code error;
    for (int number = 1;; ++number) {
        // "notes.sql" gives "notes (conflicted copy).sql", then "notes (conflicted copy 2).sql"
        // and so on.
        std::string name =
            stem + " (conflicted copy" + (number > 1 ? " " + std::to_string(number) : "") + ")" + extension;
        auto candidate = file.parent_path() / name;
        // A failed query also counts as free, which ends the loop. The name is only a proposal, so
        // the caller still has to create it exclusively.
        if (!std::filesystem::exists(candidate, error)) return candidate;
    }
}

std::shared_ptr<CMTextDocument> CMTextDocument::make(std::filesystem::path fileURL) {
    // Shared ownership is required: open() calls shared_from_this(), and timers, queued calls and
    // the folder watch hold weak pointers.
    return std::shared_ptr<CMTextDocument>(new CMTextDocument(std::move(fileURL)));
}

// The key is built from the member because the parameter has already been moved from. The file
// itself is not read or registered until open().
CMTextDocument::CMTextDocument(std::filesystem::path fileURL)
    : fileURL_(std::move(fileURL)), registryKey_(TextDocumentRegistry::keyForURL(fileURL_)) {}

CMTextDocument::~CMTextDocument() {
    watch_.remove();
    // Last chance for unsaved text. It is written directly, not through save(), which would call
    // the delegate and queue state changes for an object that is going away. With a conflict the
    // text goes to a copy, so the foreign version stays.
    if (unsaved_ && ((state_ & inConflict) || fileChangedSinceStamp())) {
        state_ |= inConflict;
        keepConflictedText();
    } else if (unsaved_ && !readOnly_) {
        CMTextDocumentFailure failure;
        std::string error;
        if (auto bytes = contentsForSaving(failure)) writeFileAtomically(fileURL_, *bytes, error);
    }
    if (registered_) TextDocumentRegistry::shared().remove(this);
}

std::optional<std::string> CMTextDocument::fileType() const {
    auto extension = fileURL_.extension().string();
    if (extension.empty()) return std::nullopt;
    // The extension comes with its dot, which is cut off for the lookup.
    return TypeRegistry::shared().preferredIdentifierForExtension(extension.substr(1));
}

void CMTextDocument::setAutosaveDelay(std::chrono::milliseconds delay) { autosaveDelayMs = delay.count(); }
std::chrono::milliseconds CMTextDocument::autosaveDelay() { return std::chrono::milliseconds(autosaveDelayMs.load()); }

bool CMTextDocument::readFile(CMTextDocumentFailure& failure) {
    const std::string name = fileURL_.filename().string();
    auto cannotOpen = [&] {
        failure = {std::nullopt, localizedFormat("The file “%@” couldn’t be opened.", {name})};
        return false;
    };
    // Only a regular file of a bounded size is read: a pipe, a device or an endless file would
    // hold the window forever.
    const int fd = ::open(fileURL_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return cannotOpen();
    // Closes the descriptor on every return path below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // Asks about the open descriptor, not the path, so the checks hold for the very file that is
    // read.
    if (::fstat(fd, &info) != 0) return cannotOpen();
    if (!S_ISREG(info.st_mode)) {
        failure = {std::nullopt,
                   localizedFormat("The file “%@” couldn’t be opened because it is not a regular file.", {name})};
        return false;
    }
    const std::uintmax_t limit = TextDocumentLimits::maximumFileSize(fileURL_);
    auto tooLarge = [&](std::uintmax_t size) {
        failure = {std::nullopt, TextDocumentLimits::tooLargeMessage(fileURL_, size, limit)};
        return false;
    };
    if (static_cast<std::uintmax_t>(info.st_size) > limit) return tooLarge(static_cast<std::uintmax_t>(info.st_size));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return cannotOpen();
        }
        // The file can grow after its size was checked, so the limit is applied again to what is
        // really read.
        if (bytes.size() + static_cast<std::size_t>(n) > limit)
            return tooLarge(bytes.size() + static_cast<std::size_t>(n));
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    auto decoded = decodeTextFileContents(bytes);
    if (!decoded) {
        failure = {CMTextDocumentError::unableToParseText,
                   localizedDescription(CMTextDocumentError::unableToParseText)};
        return false;
    }
    // The text is replaced only once reading and decoding have succeeded; any earlier failure
    // leaves the old text and stamp in place.
    text_ = std::move(*decoded);
    rememberFileStamp();
    return true;
}

// Without a stamp fileChangedSinceStamp() answers false, so saving then sees no foreign change.
void CMTextDocument::rememberFileStamp() {
    std::error_code error;
    auto size = std::filesystem::file_size(fileURL_, error);
    auto time = std::filesystem::last_write_time(fileURL_, error);
    if (error)
        fileStamp_.reset();
    else
        fileStamp_ = std::make_pair(size, time);
}

bool CMTextDocument::fileChangedSinceStamp() const {
    if (!fileStamp_) return false;
    std::error_code error;
    auto size = std::filesystem::file_size(fileURL_, error);
    if (error) return false;  // gone: writing puts it back, nothing of anyone else's is lost
    auto time = std::filesystem::last_write_time(fileURL_, error);
    if (error) return false;
    // Either difference is enough: an edit that keeps the size is still seen by its time.
    return fileStamp_->first != size || fileStamp_->second != time;
}

void CMTextDocument::enterConflict() {
    // A new generation makes any pending autosave timer do nothing. The state is set once, but the
    // delegate is told at each call, so every save tried during a conflict reports it again.
    autosaveGeneration_++;
    if (!(state_ & inConflict)) setDocumentState(state_ | inConflict);
    if (delegate_) delegate_->textDocumentDidDetectConflict(*this);
}

void CMTextDocument::keepConflictedText() {
    if (!unsaved_) return;
    CMTextDocumentFailure failure;
    auto bytes = contentsForSaving(failure);
    if (!bytes) return;
    // A fresh name taken exclusively, so that no other file (another conflict's copy) is replaced.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto copy = conflictedCopyURL(fileURL_);
        std::error_code error;
        // Fails when the name was taken since it was proposed; the next round looks for another
        // one. After 100 failures the text stays marked as unsaved.
        if (!createFileExclusively(copy, error)) continue;
        std::string message;
        if (writeFileAtomically(copy, *bytes, message)) {
            conflictedCopy_ = copy;
            unsaved_ = false;
        } else {
            // Removes the empty file that only reserved the name; unsaved_ stays true so the
            // caller can tell.
            std::filesystem::remove(copy, error);
        }
        return;
    }
}

// The closing variant of save(): rather than leave a conflict to the user, it puts the edits in a
// copy beside the file. The result is true only if no edits are left unsaved.
bool CMTextDocument::saveKeepingConflicts() {
    if (unsaved_ && ((state_ & inConflict) || fileChangedSinceStamp())) {
        state_ |= inConflict;
        keepConflictedText();
        return !unsaved_;
    }
    return save();
}

bool CMTextDocument::resolveConflictKeepingMine() {
    // The flag and the old stamp must both go before save(), which would otherwise report the same
    // conflict again. Setting unsaved_ forces the write, since save() returns at once when nothing
    // is pending.
    if (state_ & inConflict) setDocumentState(state_ & ~inConflict);
    rememberFileStamp();  // the other version is knowingly replaced
    unsaved_ = true;
    return save();
}

bool CMTextDocument::resolveConflictTakingFile() {
    CMTextDocumentFailure failure;
    // On failure the conflict and the edited text both remain.
    if (!readFile(failure)) {
        fail(failure);
        return false;
    }
    unsaved_ = false;
    // Stops a timer armed by the edits that were just given up.
    autosaveGeneration_++;
    if (state_ & inConflict) setDocumentState(state_ & ~inConflict);
    if (delegate_) delegate_->textDocumentDidUpdateContent(*this, true);
    for (const auto& other : TextDocumentRegistry::shared().documents(registryKey_, this))
        other->handleAdditionalEvent(*this);
    return true;
}

void CMTextDocument::fail(const CMTextDocumentFailure& failure) {
    if (delegate_) delegate_->textDocumentDidFail(*this, failure, true);
}

void CMTextDocument::open(const std::function<void(bool)>& completion) {
    CMTextDocumentFailure failure;
    if (!readFile(failure)) {
        fail(failure);
        if (completion) completion(false);
        return;
    }
    // Registration follows a successful read, so a failed first open leaves no entry, and opening
    // again adds no second one.
    if (!registered_) {
        TextDocumentRegistry::shared().add(shared_from_this());
        registered_ = true;
    }
    // The same answer open(O_WRONLY) would give, so a file of mode 0444 in the user's own folder
    // is never replaced by an autosave.
    readOnly_ = ::faccessat(AT_FDCWD, fileURL_.c_str(), W_OK, AT_EACCESS) != 0;
    startWatching();
    // Needs readOnly_ to be set already, because setDocumentState() uses it to keep editing
    // disabled.
    setDocumentState(readOnly_ ? editingDisabled : normal);
    if (completion) completion(true);
}

void CMTextDocument::close(const std::function<void(bool)>& completion) {
    // Saving comes before the closed state. If it fails the document closes all the same and
    // completion gets false; unsaved_ stays true, so the destructor tries once more.
    bool saved = saveKeepingConflicts();
    watch_.remove();
    if (registered_) {
        TextDocumentRegistry::shared().remove(this);
        registered_ = false;
    }
    setDocumentState(closed);
    if (completion) completion(saved);
}

std::optional<std::string> CMTextDocument::contentsForSaving(CMTextDocumentFailure& failure) const {
    // Text that is not valid UTF-8 is refused whole rather than written in part; empty text is
    // valid and gives an empty file.
    if (!isValidUTF8(text_)) {
        failure = {CMTextDocumentError::unableToEncodeText,
                   localizedDescription(CMTextDocumentError::unableToEncodeText)};
        return std::nullopt;
    }
    return text_;
}

bool CMTextDocument::save() {
    // Nothing pending counts as success.
    if (!unsaved_) return true;
    // The file changed elsewhere while this text was edited: writing would destroy the other
    // change. The edits stay in the document until the user resolves the conflict.
    if ((state_ & inConflict) || fileChangedSinceStamp()) {
        enterConflict();
        return false;
    }
    CMTextDocumentFailure failure;
    if (readOnly_) {
        failure = {std::nullopt, localizedFormat("“%@” is read-only: the changes were not written to it.",
                                                 {fileURL_.filename().string()})};
        setDocumentState(state_ | savingError);
        fail(failure);
        return false;
    }
    auto bytes = contentsForSaving(failure);
    std::string error;
    if (bytes && writeFileAtomically(fileURL_, *bytes, error)) {
        unsaved_ = false;
        // The new stamp lets handleFolderEvent() recognise the folder event this write causes.
        rememberFileStamp();
        // The other documents of the file hold this same text: the write is theirs too, not a
        // change made elsewhere.
        for (const auto& other : TextDocumentRegistry::shared().documents(registryKey_, this))
            if (!(other->state_ & inConflict)) other->fileStamp_ = fileStamp_;
        if (state_ & savingError) setDocumentState(state_ & ~savingError);
        return true;
    }
    // Without bytes, contentsForSaving() has already filled in the failure, which must not be
    // overwritten with an empty message.
    if (bytes) failure = {std::nullopt, error};
    setDocumentState(state_ | savingError);
    fail(failure);
    return false;
}

// Only forgets that there are edits and disarms the autosave; the text itself is not reverted.
void CMTextDocument::discardChanges() {
    unsaved_ = false;
    autosaveGeneration_++;
    if (state_ & savingError) setDocumentState(state_ & ~savingError);
}

bool CMTextDocument::saveTo(const std::filesystem::path& url, CMTextDocumentFailure& failure) {
    auto bytes = contentsForSaving(failure);
    if (!bytes) return false;
    std::string error;
    if (!writeFileAtomically(url, *bytes, error)) {
        failure = {std::nullopt, error};
        return false;
    }
    // The text now counts as saved, so the edits are no longer written to the document's own file.
    // fileURL_ keeps pointing there.
    discardChanges();
    return true;
}

void CMTextDocument::postContentUpdated(std::string newText, bool isRealTime) {
    // The text must be in place first, as the delegate is called next and the other documents copy
    // it from this one. Only this document becomes unsaved, so only it writes the edit. A
    // read-only document keeps the edit but arms no timer.
    text_ = std::move(newText);
    if (delegate_) delegate_->textDocumentDidUpdateContent(*this, isRealTime);
    unsaved_ = true;
    if (!readOnly_) scheduleAutosave();
    for (const auto& other : TextDocumentRegistry::shared().documents(registryKey_, this))
        other->handleAdditionalEvent(*this);
    NotificationCenter::defaultCenter().post(contentUpdatedNotificationName, this);
}

void CMTextDocument::handleAdditionalEvent(CMTextDocument& sender) {
    if (&sender == this || sender.registryKey_ != registryKey_) return;
    // Neither marks the text as unsaved nor passes it on, which keeps documents of the same file
    // from notifying each other in circles.
    text_ = sender.text_;
    if (delegate_) delegate_->textDocumentDidUpdateContent(*this, true);
}

void CMTextDocument::scheduleAutosave() {
    // With a delay of 1000 ms and edits at 0 and 400 ms, the timer at 1000 finds a newer
    // generation and does nothing; the one at 1400 saves. The weak pointer keeps a waiting timer
    // from holding the document alive.
    const auto generation = ++autosaveGeneration_;
    std::weak_ptr<CMTextDocument> weak = weak_from_this();
    TextDocumentRegistry::runOnMainAfter(autosaveDelay(), [weak, generation] {
        auto self = weak.lock();
        // A later edit re-arms the timer; only the last one saves.
        if (self && self->autosaveGeneration_ == generation && !(self->state_ & closed)) self->save();
    });
}

void CMTextDocument::setDocumentState(unsigned state) {
    // Editing stays disabled on a read-only document whatever flags are set or cleared, except
    // once it is closed.
    state_ = readOnly_ && !(state & closed) ? state | editingDisabled : state;
    std::weak_ptr<CMTextDocument> weak = weak_from_this();
    // The delegate hears of it later and by the state at that time, so several quick changes can
    // all report the last one.
    DispatchQueue::main().async([weak] {
        if (auto self = weak.lock()) self->handleDocumentStateChanged();
    });
}

void CMTextDocument::handleDocumentStateChanged() {
    if (!delegate_) return;
    // A saving error or a conflict alone triggers neither call, so editing stays as it was.
    if (state_ == normal) delegate_->textDocumentDidEnableEditing(*this);
    if (state_ & (closed | editingDisabled)) delegate_->textDocumentDidDisableEditing(*this);
}

void CMTextDocument::startWatching() {
    if (watch_.isActive()) return;
    std::weak_ptr<CMTextDocument> weak = weak_from_this();
    const auto name = fileURL_.filename().string();
    auto folder = std::filesystem::path(registryKey_).parent_path();
    // Watching the folder also catches a file replaced by a rename, which arrives as movedIn. An
    // overflow may have swallowed an event for this file, so it leads to a check as well.
    watch_ = FolderWatcher::shared().watch(folder, [weak, name](const FolderEvent& event) {
        using Kind = FolderEvent::Kind;
        if (event.kind == Kind::overflow ||
            (event.name == name &&
             (event.kind == Kind::modified || event.kind == Kind::movedIn || event.kind == Kind::created))) {
            DispatchQueue::main().async([weak] {
                if (auto self = weak.lock()) self->handleFolderEvent();
            });
        }
    });
}

void CMTextDocument::handleFolderEvent() {
    if (state_ & closed) return;
    std::error_code error;
    auto size = std::filesystem::file_size(fileURL_, error);
    auto time = std::filesystem::last_write_time(fileURL_, error);
    // A file that is gone leaves the text as it is.
    if (error) return;
    if (fileStamp_ && fileStamp_->first == size && fileStamp_->second == time) return;  // our own write
    if (unsaved_) {
        // Both sides changed: keep this text, stop saving over the other one, ask the user.
        if (state_ & inConflict) return;
        enterConflict();
        return;
    }
    CMTextDocumentFailure failure;
    // Reading also renews the stamp, so further events for the same change return early above.
    if (!readFile(failure)) {
        fail(failure);
        return;
    }
    if (delegate_) delegate_->textDocumentDidUpdateContent(*this, true);
    for (const auto& other : TextDocumentRegistry::shared().documents(registryKey_, this))
        other->handleAdditionalEvent(*this);
}

}  // namespace cobblemere
