#pragma once

#include <QObject>
#include <functional>

namespace cobblemere {

class MainWindow;

// SIGTERM (as at logout) and SIGINT (Ctrl+C) as requests to quit, each read once on the main
// thread. The first asks the window to close as Quit does, so it asks what a close asks and the
// program ends once the window closes; while the question it met is up (or when the window
// refused without asking), a further signal ends the program at once.
class TerminateSignals : public QObject {
public:
    struct Actions {
        std::function<void()> close;  // closes the windows; the program ends once they are closed
        std::function<void()> end;    // ends the program without waiting for anything
    };

    // Takes over both signals (one taker at a time; `installed()` is false when no pipe could be
    // made). The handler stays once the object goes, so a signal while the program ends is read
    // by nobody instead of killing it.
    TerminateSignals(MainWindow& window, Actions actions, QObject* parent = nullptr);
    ~TerminateSignals() override;
    bool installed() const { return installed_; }

    // Whether a signal ended the program at once.
    bool endedAtOnce() const { return endedAtOnce_; }
    // The signals not read yet, read by whoever waits once the window is gone (-1 without one).
    static int descriptor();

private:
    void handlePending();
    void handleOne();
    void end();

    MainWindow& window_;
    Actions actions_;
    bool installed_ = false;
    bool endedAtOnce_ = false;
    // What the last signal's close met while the window stays: a question, or a refusal without one.
    enum class Met { nothing, question, refusal } met_ = Met::nothing;
};

}  // namespace cobblemere
