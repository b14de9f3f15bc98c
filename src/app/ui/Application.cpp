#include "app/ui/Application.h"

#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

#include "app/HandOverServer.h"
#include "app/SingleInstance.h"
#include "app/ui/AppDelegate.h"
#include "browser/ui/BrowseFileListTabBarController.h"
#include "browser/ui/RootFileListTableViewController.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/FileTypeDetection.h"
#include "platform/LocalizedString.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainExecutor.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

int gTerminatePipe[2] = {-1, -1};

void onTerminateSignal(int) {
    const char byte = 1;
    (void)!::write(gTerminatePipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop normally, so the exit clean-up still runs.
void quitOnTerminateSignals(QApplication& app) {
    if (::pipe2(gTerminatePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(gTerminatePipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = onTerminateSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

bool isOpenableType(const fs::path& file) {
    const std::optional<std::string> type = urlFileTypeIdentifier(file);
    const auto& allowed = RootFileListTableViewController::defaultAllowedUTIs();
    return type && std::find(allowed.begin(), allowed.end(), *type) != allowed.end();
}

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
    for (const std::string& activity : activities) {
        std::string error;
        auto request = HandOverMessage::parseMessage(activity, error);
        if (request && request->kind == HandOverRequest::Kind::open)
            error = "an activity is a \"runQuery\" or \"importCSV\" request";
        if (!request || request->kind == HandOverRequest::Kind::open) {
            std::cerr << "cobblemere: --activity: " << error << "\n";
            return 1;
        }
        intents.push_back(std::move(*request));
        activityLines.push_back(activity + "\n");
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
    if (claim.role == SingleInstance::Role::handedOver) return 0;
    if (claim.role == SingleInstance::Role::failed) {
        std::cerr << "cobblemere: " << claim.error << "\n";
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(CobblemereConstants::bundleName()));
    // Ties the windows to the installed menu entry and icon (packaging/), where the desktop has them.
    QGuiApplication::setDesktopFileName("cobblemere");
    QApplication::setWindowIcon(QIcon::fromTheme("cobblemere"));
    installQtMainExecutor();
    quitOnTerminateSignals(app);

    AppDelegate delegate;
    MainWindow window;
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
    for (const HandOverRequest& intent : intents) delegate.handleHandOver(intent, {});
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
    removeQtMainExecutor();
    return status;
}

}  // namespace cobblemere
