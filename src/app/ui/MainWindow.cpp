/*
 * Builds the main window around its document browser and decides whether a close may go through. A
 * close meets three gates in order: the base class's questions about unsaved work, scripts still
 * running, then settings waiting for a lock. Agreeing in an alert sets a flag and calls close()
 * again, so the new pass starts from the first gate and skips only the one agreed to. The alert a
 * close raised is remembered, so that callers can tell whether it is still unanswered.
 */
#include "app/ui/MainWindow.h"

#include "browser/ui/BrowseFileListTabBarController.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/ui/EditMenu.h"
#include "platform/LocalizedString.h"
#include "platform/SettingsSaveWaiter.h"
#include "platform/ui/AlertController.h"
#include "query/ui/ScriptRunsInProgress.h"

#include <QCloseEvent>
#include <QTimer>

namespace cobblemere {

// The browser is made without a parent and becomes root only in makeKeyAndVisible; until then the
// destructor has to free it.
MainWindow::MainWindow(QWidget* parent) : Window(parent), browser_(new BrowseFileListTabBarController()) {
    setWindowTitle(QString::fromStdString(CobblemereConstants::bundleName()));
    // Smaller where the screen is: every control stays on it.
    setDefaultFrameSize(QSize(1100, 720));
    EditMenu::installShortcuts(this);
}

MainWindow::~MainWindow() {
    // Never installed: the window's teardown does not know it.
    if (browser_ && rootViewController() != browser_) delete browser_.data();
}

ViewController* MainWindow::initialViewController() const {
    if (ViewController* root = rootViewController()) return root;
    return browser_;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Taken before the base class runs, since that call may itself present a question that must
    // count as new.
    const QList<AlertController*> shownBefore = presentedAlerts();
    // The questions about unsaved work first; a window they keep asks nothing more.
    Window::closeEvent(event);
    if (!event->isAccepted()) {
        noteCloseQuestion(shownBefore);
        return;
    }
    const std::vector<std::string> running = ScriptRunsInProgress::shared().names();
    // Consent to stop scripts does not cover the settings, which are still checked inside this
    // branch.
    if (running.empty() || quitWhileRunningAgreed_) {
        if (quitWithoutSettingsAgreed_ || SettingsSaveWaiter::waitingFor().empty()) return;
        event->ignore();
        waitForSettingsThenClose();
        noteCloseQuestion(shownBefore);
        return;
    }
    event->ignore();
    ViewController* top = frontmostController();
    if (!top) return;
    std::string names;
    // Two scripts A and B give “A”, “B”.
    for (const auto& name : running) names += (names.empty() ? "“" : ", “") + name + "”";
    auto* ask = new AlertController(localizedString("A script is still running"),
                                    localizedFormat("Quitting stops %@ after the statement under way; what ran "
                                                    "before stays written.",
                                                    {names}),
                                    AlertController::Style::alert);
    QPointer<MainWindow> self(this);
    ask->addAction(AlertAction{localizedString("Quit"), AlertAction::Style::destructive, [self] {
                                   if (!self) return;
                                   self->quitWhileRunningAgreed_ = true;
                                   // A close that is refused, or turned into a wait for settings,
                                   // withdraws the consent, so a later close asks about scripts
                                   // again.
                                   if (!self->close()) self->quitWhileRunningAgreed_ = false;
                               }});
    ask->addAction(AlertAction{localizedString("Cancel"), AlertAction::Style::cancel, {}});
    top->present(ask, true);
    noteCloseQuestion(shownBefore);
}

QList<AlertController*> MainWindow::presentedAlerts() const {
    QList<AlertController*> shown;
    // Children are searched at every depth, and an alert that nothing presents at the moment is
    // left out.
    for (AlertController* alert : findChildren<AlertController*>())
        if (alert->presentingViewController()) shown.append(alert);
    return shown;
}

// With no new alert the earlier one stays remembered, so closing again while a question is up does
// not lose it.
void MainWindow::noteCloseQuestion(const QList<AlertController*>& shownBefore) {
    // Presented on the screen with the unsaved work, which need not be the frontmost one.
    for (AlertController* alert : presentedAlerts())
        if (!shownBefore.contains(alert)) closeQuestion_ = alert;
}

bool MainWindow::isAskingToClose() const {
    if (settingsWait_ && settingsWait_->presentingViewController()) return true;
    return closeQuestion_ && closeQuestion_->presentingViewController();
}

std::string MainWindow::closeQuestionTitle() const {
    if (closeQuestion_ && closeQuestion_->presentingViewController()) return closeQuestion_->title();
    return settingsWait_ ? settingsWait_->title() : std::string();
}

ViewController* MainWindow::frontmostController() const {
    ViewController* top = topViewController();
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}

void MainWindow::waitForSettingsThenClose() {
    // The pointer clears itself when the alert is destroyed, so repeated closes share one alert
    // and one timer.
    if (settingsWait_) return;
    ViewController* top = frontmostController();
    if (!top) return;
    const std::string holders = SettingsSaveWaiter::waitingFor();
    auto* wait = new AlertController(localizedString("Waiting for Settings"),
                                     localizedFormat("Settings changed here wait for %@, which holds them. They are "
                                                     "saved as soon as it lets go, and the window then closes.",
                                                     {holders}),
                                     AlertController::Style::alert);
    QPointer<MainWindow> self(this);
    wait->addAction(AlertAction{localizedString("Quit Without Them"), AlertAction::Style::destructive, [self] {
                                    if (!self) return;
                                    self->quitWithoutSettingsAgreed_ = true;
                                    // The flag survives only a close that succeeds; runApplication
                                    // reads it afterwards to skip its own wait at exit.
                                    if (!self->close()) self->quitWithoutSettingsAgreed_ = false;
                                }});
    settingsWait_ = wait;
    top->present(wait, true);
    // Looks again until nothing waits: the saves run on threads of their own.
    auto* poll = new QTimer(wait);
    // The timer is a child of the alert, so polling ends when the alert is destroyed.
    poll->setInterval(100);
    QObject::connect(poll, &QTimer::timeout, this, [self, poll, wait = QPointer<AlertController>(wait)] {
        if (!self || !wait || !SettingsSaveWaiter::waitingFor().empty()) return;
        // Stopped before the dismissal, so that another tick cannot dismiss the alert twice. The
        // close then passes through all the gates again.
        poll->stop();
        wait->dismiss(false, [self] {
            if (self) self->close();
        });
    });
    poll->start();
}

void MainWindow::makeKeyAndVisible() {
    // Only the first call installs the root; later ones just bring the window forward.
    if (browser_ && !rootViewController()) setRootViewController(browser_);
    show();
    raise();
    activateWindow();
}

}  // namespace cobblemere
