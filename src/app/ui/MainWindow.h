#pragma once

#include <QPointer>

#include "browser/ui/BrowseFileListTabBarController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"

namespace cobblemere {

// The application's one window. It is made with its first screen, the document browser, which
// stays unloaded until the window is first shown, so launch preparation can configure it.
class MainWindow : public Window {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The browser the window shows; installed as root on first show.
    BrowseFileListTabBarController* browser() const { return browser_; }
    // The root screen now, or the one it will show.
    ViewController* initialViewController() const;

    // Installs the browser as root (loading it) and shows the window.
    void makeKeyAndVisible();

    // Whether the person chose to quit without the settings that waited for another program.
    bool quitWithoutSettingsAgreed() const { return quitWithoutSettingsAgreed_; }
    // Whether a question a close asked is still up (unanswered), and its title.
    bool isAskingToClose() const;
    std::string closeQuestionTitle() const;
    // Whether the window says it waits for the settings before it closes.
    bool isWaitingForSettings() const { return !settingsWait_.isNull(); }

protected:
    // While a script runs (its screen may be gone), closing asks first: quitting stops it. While
    // settings changed here wait for another program's lock, the window says whose, waits and
    // closes once they are written; only then may the person quit without them.
    void closeEvent(QCloseEvent* event) override;

private:
    // Presents the wait for the settings and closes the window once none waits.
    void waitForSettingsThenClose();
    // The alerts presented in the window now.
    QList<AlertController*> presentedAlerts() const;
    // Remembers a question presented since `shownBefore` as the one the close asked.
    void noteCloseQuestion(const QList<AlertController*>& shownBefore);
    // The controller a question is presented on: the top one, or what it presents in turn.
    ViewController* frontmostController() const;

    QPointer<BrowseFileListTabBarController> browser_;
    // Set while the close agreed to despite running scripts goes on.
    bool quitWhileRunningAgreed_ = false;
    // Set once the person chose to quit without the settings that wait.
    bool quitWithoutSettingsAgreed_ = false;
    QPointer<AlertController> settingsWait_;
    QPointer<AlertController> closeQuestion_;
};

}  // namespace cobblemere
