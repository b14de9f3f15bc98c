#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "browser/FileDropPlacement.h"
#include "browser/FileError.h"

namespace cobblemere {

class ViewController;

// One step of a drop, run on the main operation queue: the queue starts an operation only after
// the one before it finished, so the questions and alerts of a drop come one after another.
class FileListItemOperation : public std::enable_shared_from_this<FileListItemOperation> {
public:
    enum class OperationState { notStart, isExecuting, isFinished };

    virtual ~FileListItemOperation() = default;

    std::function<void()> willStart;
    std::function<void()> didFinished;
    // The screen that shows the operation's questions and alerts; none once it is gone, and
    // then the operation finishes at once, as "Cancel" or "OK" would.
    std::function<ViewController*()> viewControllerForPresentingAlertController;

    virtual void start() = 0;
    bool isExecuting() const;
    bool isFinished() const;
    void changeState(OperationState state);
    void finish();
    // The "Error" alert with the error's message; the completion runs after "OK".
    void showError(const FileError& error, std::function<void()> completion);

private:
    friend class FileListItemOperationQueue;
    mutable std::recursive_mutex lock_;
    OperationState operationState_ = OperationState::notStart;
    std::function<void()> queueDidFinish_;
};

// Reports an item that could not be taken; finishes after "OK".
class FileListItemErrorOperation : public FileListItemOperation {
public:
    explicit FileListItemErrorOperation(FileError error) : error(std::move(error)) {}
    const FileError error;
    void start() override;
};

// Puts one dropped item into the folder: moved when dragged within the application, else
// copied; an extension the list does not accept is first fixed, or asked about.
class FileListItemDropOperation : public FileListItemOperation {
public:
    FileListItemDropOperation(FileDropPlacement placement, bool move) : placement(std::move(placement)), move(move) {}
    const FileDropPlacement placement;
    const bool move;
    void start() override;
    // The question's title and message for the item.
    std::string unexpectedExtensionTitle() const;
    std::string unexpectedExtensionMessage() const;

private:
    void transfer(const std::string& name, bool asMove);
    void askForExtension();
};

// The application's main operation queue: runs operations on the main thread, one at a time,
// in the order they were added.
class FileListItemOperationQueue {
public:
    static FileListItemOperationQueue& main();
    void addOperations(std::vector<std::shared_ptr<FileListItemOperation>> operations);
    // Operations waiting or running.
    std::size_t operationCount() const;

private:
    void startNext();
    std::deque<std::shared_ptr<FileListItemOperation>> waiting_;
    std::shared_ptr<FileListItemOperation> running_;
    bool scheduled_ = false;
};

}  // namespace cobblemere
