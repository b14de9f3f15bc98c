#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <string>

class QStackedWidget;
class QTimer;

namespace cobblemere {

class UserDefaults;
class ViewController;

// The application's main window: shows a root screen, and full-screen presentations cover its
// content until dismissed. The covered screen disappears while covered.
class Window : public QWidget {
    Q_OBJECT
public:
    explicit Window(QWidget* parent = nullptr);
    ~Window() override;

    ViewController* rootViewController() const { return root_; }
    void setRootViewController(ViewController* controller);  // takes ownership

    // The screen showing now: the last full-screen presentation, else the root.
    ViewController* topViewController() const;

    void cover(ViewController* controller);
    void uncover(ViewController* controller);

    // Keeps the window's size and position in the store under the name, and takes back the
    // stored ones now (kept on a screen that exists now), so that the next start opens the
    // window where the user left it. False when nothing usable was stored.
    bool setFrameAutosaveName(const std::string& name, UserDefaults& store);
    void saveFrame();

    // The first frame of a window nothing was stored for: the size, or less where the available
    // area of the screen is smaller, centred on that area.
    void setDefaultFrameSize(QSize size);
    // Shrinks the window, with its frame, to the available area of its screen (the screen
    // holding most of it) and moves it inside that area.
    void fitIntoScreen();

protected:
    // Escape closes the covering screen through its Done or Cancel button (never a split one,
    // the database window); Alt+Left goes back in the shown navigation stack. Only keys no
    // focused control took arrive here.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The window's title names the covering screen (the open database or document).
    void updateWindowTitle();

    QString baseTitle_;
    QStackedWidget* stack_;
    QPointer<ViewController> root_;
    QList<QPointer<ViewController>> covers_;
    std::string frameName_;
    UserDefaults* frameStore_ = nullptr;
    QTimer* frameSaveTimer_ = nullptr;
};

}  // namespace cobblemere
