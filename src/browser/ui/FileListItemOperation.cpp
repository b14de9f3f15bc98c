/*
 * Runs the steps of a file drop one after another, with their questions and error alerts. The
 * queue starts an operation on the main thread, and the operation later calls finish(), which
 * triggers the queue's hook and so the next start. A drop either transfers at once or first asks
 * for an extension; the transfer itself runs on a background queue and comes back to the main
 * thread to finish or show its error. Operations must be owned by a shared_ptr, because pending
 * blocks hold references obtained from the object itself.
 */
#include "browser/ui/FileListItemOperation.h"

#include <QPointer>

#include "browser/CMFileList.h"
#include "foundation/LocalizedTexts.h"
#include "platform/DispatchQueue.h"
#include "platform/LocalizedString.h"
#include "platform/ui/AlertController.h"

namespace cobblemere {

namespace {

// Transfers of dropped items; one at a time, as the operations themselves run.
DispatchQueue& transferQueue() {
    // Created on first use and shared by all drop operations, so the copying of one never overlaps
    // another's.
    static DispatchQueue queue("file drop transfer");
    return queue;
}

}  // namespace

bool FileListItemOperation::isExecuting() const {
    std::lock_guard guard(lock_);
    return operationState_ == OperationState::isExecuting;
}

bool FileListItemOperation::isFinished() const {
    std::lock_guard guard(lock_);
    return operationState_ == OperationState::isFinished;
}

// Moves the state forward and runs the matching hooks. A repeated or backward change is ignored,
// so a second finish() neither calls didFinished again nor advances the queue twice. Going
// straight from notStart to isFinished is accepted, and willStart is then skipped.
void FileListItemOperation::changeState(OperationState state) {
    std::function<void()> next;
    {
        std::lock_guard guard(lock_);
        // The state only moves forward: not started, executing, finished.
        if (state <= operationState_ || state == OperationState::notStart) return;
        if (state == OperationState::isExecuting) {
            // The hook runs under the lock and before the state is stored. It may query the
            // operation on this thread, since the mutex is recursive, and still sees the old
            // state.
            if (willStart) willStart();
            operationState_ = state;
            return;
        }
        if (didFinished) didFinished();
        operationState_ = state;
        // Taken out under the lock but called after it is released, so the queue's code does not
        // run while the operation is locked.
        next = std::move(queueDidFinish_);
    }
    if (next) next();
}

void FileListItemOperation::finish() { changeState(OperationState::isFinished); }

void FileListItemOperation::showError(const FileError& error, std::function<void()> completion) {
    // The strong reference keeps the operation alive until the block has run on the main thread.
    std::shared_ptr<FileListItemOperation> self = shared_from_this();
    DispatchQueue::main().async([self, error, completion = std::move(completion)] {
        ViewController* presenter = self->viewControllerForPresentingAlertController
                                        ? self->viewControllerForPresentingAlertController()
                                        : nullptr;
        if (!presenter) {
            // Nobody can read the alert: it counts as confirmed.
            if (completion) completion();
            return;
        }
        auto* alert = new AlertController(localizedError(), error.message, AlertController::Style::alert);
        alert->addAction(AlertAction{localizedOK(), AlertAction::Style::defaultStyle, completion});
        presenter->present(alert, true);
    });
}

void FileListItemErrorOperation::start() {
    changeState(OperationState::isExecuting);
    // The completion is stored in the alert's button, so it holds a weak reference and the alert
    // does not prolong the operation's life. The queue's own reference keeps it alive while it
    // runs.
    std::weak_ptr<FileListItemOperation> weak = weak_from_this();
    showError(error, [weak] {
        if (auto self = weak.lock()) self->finish();
    });
}

std::string FileListItemDropOperation::unexpectedExtensionTitle() const {
    return localizedFormat("The receiving file name is '%@' which has an unexpected file name extension",
                           {placement.sourceURL.filename().string()});
}

std::string FileListItemDropOperation::unexpectedExtensionMessage() const {
    return localizedFormat(
        "There's an unexpected file name extension in file '%@' which can't be recognized by "
        "Cobblemere.\n Want to change the file name to one of the following values?",
        {placement.sourceURL.filename().string()});
}

void FileListItemDropOperation::start() {
    changeState(OperationState::isExecuting);
    // A name means the placement needs no question, and the requested move or copy goes ahead.
    // Without one, the choice is made on the main thread, where alerts can be shown.
    if (std::optional<std::string> name = placement.placedName()) {
        transfer(*name, move);
        return;
    }
    std::shared_ptr<FileListItemOperation> self = shared_from_this();
    DispatchQueue::main().async([self] { static_cast<FileListItemDropOperation&>(*self).askForExtension(); });
}

void FileListItemDropOperation::transfer(const std::string& name, bool asMove) {
    std::shared_ptr<FileListItemOperation> self = shared_from_this();
    // The bytes are copied off the main thread; the queue waits for the operation to finish.
    transferQueue().async([self, name, asMove] {
        auto& drop = static_cast<FileListItemDropOperation&>(*self);
        FileDropPlacement::Result result = drop.placement.place(name, asMove);
        // A failed transfer is announced too: the lists reload and show what is on disk.
        CMFileItemPtr source = CMFileItem::make(drop.placement.sourceURL);
        // Posted from the transfer queue before the finish is scheduled, so the change is
        // announced before the next operation can start.
        CMFileList::postEvent(asMove ? CMFileList::Event::fileItemDidMove(source, result.destination)
                                     : CMFileList::Event::fileItemDidCopy(source, result.destination));
        DispatchQueue::main().async([self, error = std::move(result.error)] {
            if (!error) {
                self->finish();
                return;
            }
            std::weak_ptr<FileListItemOperation> weak = self;
            // The operation stays unfinished until the alert is confirmed, which holds back the
            // rest of the drop.
            self->showError(*error, [weak] {
                if (auto op = weak.lock()) op->finish();
            });
        });
    });
}

void FileListItemDropOperation::askForExtension() {
    ViewController* presenter =
        viewControllerForPresentingAlertController ? viewControllerForPresentingAlertController() : nullptr;
    if (!presenter) {
        // Without a screen to ask on, the item is left out, as "Cancel" would.
        finish();
        return;
    }
    auto* alert =
        new AlertController(unexpectedExtensionTitle(), unexpectedExtensionMessage(), AlertController::Style::alert);
    // One button per accepted extension plus Cancel; each path leads to finish(), directly or
    // through transfer(), because an operation left unfinished would block the queue.
    std::weak_ptr<FileListItemOperation> weak = weak_from_this();
    for (const std::string& extension : placement.extensionChoices()) {
        const std::string name = placement.nameWithExtension(extension);
        // A chosen name is always a copy: a dragged item also stays where it was.
        alert->addAction(AlertAction{name, AlertAction::Style::defaultStyle, [weak, name] {
                                         if (auto self = weak.lock())
                                             static_cast<FileListItemDropOperation&>(*self).transfer(name, false);
                                     }});
    }
    alert->addAction(AlertAction{localizedCancel(), AlertAction::Style::cancel, [weak] {
                                     if (auto self = weak.lock()) self->finish();
                                 }});
    presenter->present(alert, true);
}

FileListItemOperationQueue& FileListItemOperationQueue::main() {
    static FileListItemOperationQueue queue;
    return queue;
}

// The queue's members have no lock, so this must be called on the main thread, where startNext()
// also runs.
void FileListItemOperationQueue::addOperations(std::vector<std::shared_ptr<FileListItemOperation>> operations) {
    for (auto& operation : operations) waiting_.push_back(std::move(operation));
    // The flag prevents a second start from being scheduled. Adding two batches while idle posts
    // one startNext(), and both batches are waiting when it runs.
    if (!running_ && !scheduled_) {
        scheduled_ = true;
        DispatchQueue::main().async([this] { startNext(); });
    }
}

// A finished operation still counts until the later turn that releases it: with three added and
// the first running, this gives 2 + 1 = 3.
std::size_t FileListItemOperationQueue::operationCount() const { return waiting_.size() + (running_ ? 1 : 0); }

void FileListItemOperationQueue::startNext() {
    scheduled_ = false;
    if (running_ || waiting_.empty()) return;
    running_ = waiting_.front();
    waiting_.pop_front();
    // Set before start(), since an operation that finishes inside start() would otherwise find no
    // hook and the queue would stall.
    running_->queueDidFinish_ = [this] {
        // The next operation starts on a later turn of the main queue, after this one unwound.
        DispatchQueue::main().async([this] {
            running_.reset();
            startNext();
        });
    };
    running_->start();
}

}  // namespace cobblemere
