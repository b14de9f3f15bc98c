#include "app/ui/Application.h"

#include <QApplication>
#include <QIcon>
#include <algorithm>
#include <chrono>
#include <deque>
#include <iostream>
#include <unistd.h>

#include "app/DatabaseSelectingIntentHandler.h"
#include "app/HandOverServer.h"
#include "app/IntentCommands.h"
#include "app/SingleInstance.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/TerminateSignals.h"
#include "browser/ui/BrowseFileListTabBarController.h"
#include "browser/ui/RootFileListTableViewController.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/FileTypeDetection.h"
#include "platform/DispatchQueue.h"
#include "platform/LocalizedString.h"
#include "platform/SettingsSaveWaiter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainExecutor.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

// Settings changed here that wait for another program's lock are written before the process
// ends (the window waited already unless the person chose to quit without them): it says whose
// lock it waits for, and a further interrupt or terminate signal ends it without them.
void waitForSettingsAtExit() {
    if (SettingsSaveWaiter::waitForAll(std::chrono::milliseconds(0))) return;
    char byte;
    const int pending = TerminateSignals::descriptor();
    if (pending >= 0)
        while (::read(pending, &byte, 1) == 1) {
        }  // the signals that ended the window
    const std::string holders = SettingsSaveWaiter::waitingFor();
    if (holders.empty()) return;
    std::cerr << "cobblemere: waiting for the settings held by " << holders
              << "; interrupt again (Ctrl+C) to quit without them\n";
    while (!SettingsSaveWaiter::waitForAll(std::chrono::milliseconds(100))) {
        if (pending >= 0 && ::read(pending, &byte, 1) == 1) {
            std::cerr << "cobblemere: quit without the settings that waited\n";
            return;
        }
    }
}

bool isOpenableType(const fs::path& file) {
    const std::optional<std::string> type = urlFileTypeIdentifier(file);
    const auto& allowed = RootFileListTableViewController::defaultAllowedUTIs();
    return type && std::find(allowed.begin(), allowed.end(), *type) != allowed.end();
}

// Runs the activities one after the other, each once the one before has answered, so none
// meets the busy check of the one before; one refused all the same is said in the window. Each
// answer goes to `answered` as well.
void runInTurn(AppDelegate& delegate, std::vector<HandOverRequest> intents,
               std::function<void(const HandOverReply&)> answered) {
    auto queue = std::make_shared<std::deque<HandOverRequest>>(std::make_move_iterator(intents.begin()),
                                                               std::make_move_iterator(intents.end()));
    auto next = std::make_shared<std::function<void()>>();
    *next = [&delegate, queue, answered = std::move(answered), weakNext = std::weak_ptr<std::function<void()>>(next)] {
        if (queue->empty()) return;
        HandOverRequest intent = std::move(queue->front());
        queue->pop_front();
        auto keep = weakNext.lock();
        delegate.handleHandOver(std::move(intent), [&delegate, keep, answered](HandOverReply reply) {
            if (!reply.accepted) delegate.showError(reply.error);
            answered(reply);
            DispatchQueue::main().async([keep] { (*keep)(); });
        });
    };
    (*next)();
}

// The answers to the activities of this start, said on standard error as the command of each
// kind would say them, in the order given; the exit status is the first failure's.
class ActivityAnswers {
public:
    explicit ActivityAnswers(std::vector<HandOverRequest::Kind> kinds) : kinds_(std::move(kinds)) {}

    void add(const HandOverResult& result) {
        if (said_ >= kinds_.size()) return;
        const int each = handedOverActivityStatus(kinds_[said_++], result, std::cerr);
        if (status_ == 0) status_ = each;
    }
    void add(const HandOverReply& reply) {
        HandOverResult result;
        result.status = reply.accepted ? HandOverResult::Status::accepted : HandOverResult::Status::refused;
        result.error = reply.error;
        result.reply = reply;
        add(result);
    }
    // Activities that never answered (the window closed first) failed.
    void addUnanswered(const std::string& reason) {
        HandOverResult result;
        result.status = HandOverResult::Status::refused;
        result.error = reason;
        while (said_ < kinds_.size()) add(result);
    }
    int status() const { return status_; }

private:
    std::vector<HandOverRequest::Kind> kinds_;
    std::size_t said_ = 0;
    int status_ = 0;
};

}  // namespace

bool acceptHandedOverFiles(AppDelegate& delegate, const std::vector<fs::path>& files, std::string& error) {
    MainWindow* window = delegate.window();
    BrowseFileListTabBarController* browser = delegate.rootBrowser();
    if (!window || !browser) {
        error = "the running instance has no window";
        return false;
    }
    for (const fs::path& file : files) {
        std::error_code ec;
        if (!fs::exists(file, ec)) {
            error = "no such file: " + file.string();
            return false;
        }
        if (!isOpenableType(file)) {
            error = "not a kind of file " + CobblemereConstants::bundleName() + " opens: " + file.string();
            return false;
        }
    }
    if (!files.empty() && (browser->isPresentingAnything() || window->topViewController() != browser)) {
        std::string names;
        for (const fs::path& file : files) names += (names.empty() ? "" : ", ") + file.filename().string();
        error = "a document is open in the running instance; close it first, then open " + names + " again";
        // The window says so too: the user is looking at it, not at the terminal of the second start.
        delegate.showError(localizedFormat(
            "%@ was not opened because a document is open. Close it, then open the file again.", {names}));
        window->makeKeyAndVisible();
        return false;
    }
    window->makeKeyAndVisible();
    for (const fs::path& file : files) delegate.openIncomingURL(file);
    return true;
}

int runApplication(int argc, char** argv, const std::vector<std::string>& files,
                   const std::vector<std::string>& activities) {
    std::vector<fs::path> paths(files.begin(), files.end());
    // Every activity is checked before anything runs; one that is malformed stops the start.
    std::vector<HandOverRequest> intents;
    std::vector<std::string> activityLines;
    std::vector<HandOverRequest::Kind> kinds;
    const DatabaseSelectingIntentHandler bookmarks;
    for (const std::string& activity : activities) {
        std::string error;
        auto request = HandOverMessage::parseMessage(activity, error);
        if (request && request->kind == HandOverRequest::Kind::open)
            error = "an activity is a \"runQuery\" or \"importCSV\" request";
        if (!request || request->kind == HandOverRequest::Kind::open) {
            std::cerr << "cobblemere: --activity: " << error << "\n";
            return 1;
        }
        matchBookmarkedFolders(*request, bookmarks);
        // Sent as one line, whatever the layout it was given in.
        activityLines.push_back(request->kind == HandOverRequest::Kind::runQuery
                                    ? HandOverMessage::encodeRunQueryRequest(*request->runQuery)
                                    : HandOverMessage::encodeImportCSVRequest(*request->importCSV));
        kinds.push_back(request->kind);
        intents.push_back(std::move(*request));
    }
    // With activities, the files are not looked at.
    if (!intents.empty()) paths.clear();
    fs::path socketPath;
    SingleInstance::Claim claim;
    try {
        socketPath = HandOverServer::defaultSocketPath();
        claim = SingleInstance::claim(InstanceLock::defaultPath(), socketPath, paths, std::chrono::seconds(5),
                                      activityLines);
    } catch (const std::exception& e) {
        claim.error = e.what();  // no private temporary folder
    }
    // Each activity ends as the command of its kind run with --in-app would, whichever instance
    // answered it: its messages here, and the first failure's status.
    ActivityAnswers answers(std::move(kinds));
    for (const HandOverResult& result : claim.activityResults) answers.add(result);
    if (claim.role == SingleInstance::Role::handedOver) return answers.status();
    // Activities a running instance answered before it ended are not run again.
    intents.erase(intents.begin(), intents.begin() + static_cast<std::ptrdiff_t>(claim.activityResults.size()));
    if (claim.role == SingleInstance::Role::failed) {
        std::cerr << "cobblemere: " << claim.error << "\n";
        return answers.status() != 0 ? answers.status() : 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(CobblemereConstants::bundleName()));
    // Ties the windows to the installed menu entry and icon (packaging/), where the desktop has them.
    QGuiApplication::setDesktopFileName("cobblemere");
    QApplication::setWindowIcon(QIcon::fromTheme("cobblemere"));
    installQtMainExecutor();

    AppDelegate delegate;
    MainWindow window;
    // SIGTERM and SIGINT close the window as Quit does, so the exit clean-up still runs; a
    // further one while the window asks ends the loop without closing it.
    TerminateSignals terminateSignals(window, {[] { QApplication::quit(); }, [] { QCoreApplication::exit(0); }});
    delegate.setWindow(&window);
    delegate.didFinishLaunching();

    HandOverServer server(socketPath, [&delegate](HandOverRequest request, std::function<void(HandOverReply)> reply) {
        delegate.handleHandOver(std::move(request), std::move(reply));
    });
    std::string error;
    if (!server.start(error)) {
        std::cerr << "cobblemere: other starts cannot hand files to this window: " << error << "\n";
    }

    // Opens where the user left it last time.
    window.setFrameAutosaveName("MainWindowFrame", UserDefaults::standard());
    window.makeKeyAndVisible();
    runInTurn(delegate, std::move(intents), [&answers](const HandOverReply& reply) { answers.add(reply); });
    for (const fs::path& file : paths) {
        std::error_code ec;
        fs::path absolute = fs::absolute(file, ec);
        if (ec || !fs::exists(absolute, ec)) {
            std::cerr << "cobblemere: no such file: " << file.string() << "\n";
            continue;
        }
        if (!isOpenableType(absolute)) {
            std::cerr << "cobblemere: not a kind of file " << CobblemereConstants::bundleName()
                      << " opens: " << file.string() << "\n";
            continue;
        }
        delegate.openIncomingURL(absolute.lexically_normal());
    }

    const int status = app.exec();
    server.stop();
    delegate.willTerminate();
    if (!window.quitWithoutSettingsAgreed() && !terminateSignals.endedAtOnce()) waitForSettingsAtExit();
    removeQtMainExecutor();
    answers.addUnanswered("the window was closed before the activity ended");
    return answers.status() != 0 ? answers.status() : status;
}

}  // namespace cobblemere
