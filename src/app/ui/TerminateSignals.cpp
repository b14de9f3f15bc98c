#include "app/ui/TerminateSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

#include "app/ui/MainWindow.h"
#include "platform/SettingsSaveWaiter.h"

namespace cobblemere {

namespace {

int gSignalPipe[2] = {-1, -1};

void onTerminateSignal(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(gSignalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminateSignals::TerminateSignals(MainWindow& window, Actions actions, QObject* parent)
    : QObject(parent), window_(window), actions_(std::move(actions)) {
    // The pipe and the handler stay for the rest of the process: a signal that comes while the
    // program ends is a byte nobody reads, never the default action that kills it.
    if (gSignalPipe[0] < 0) {
        if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        struct sigaction action {};
        action.sa_handler = onTerminateSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    } else {
        char byte;
        while (::read(gSignalPipe[0], &byte, 1) == 1) {
        }  // signals an earlier taker left unread are not this one's
    }
    installed_ = true;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TerminateSignals::handlePending);
}

TerminateSignals::~TerminateSignals() = default;

int TerminateSignals::descriptor() { return gSignalPipe[0]; }

// Every byte is one signal, read here once: a byte left in the pipe would wake this again and
// again while the window waits for an answer.
void TerminateSignals::handlePending() {
    char byte;
    while (!endedAtOnce_ && gSignalPipe[0] >= 0 && ::read(gSignalPipe[0], &byte, 1) == 1) handleOne();
}

void TerminateSignals::handleOne() {
    // The window is gone and the program ends: a further signal ends it without waiting.
    if (!window_.isVisible()) {
        end();
        return;
    }
    const bool asking = window_.isAskingToClose();
    if (met_ == Met::refusal || (met_ == Met::question && asking)) {
        end();
        return;
    }
    // A question the close asked is up already (the person closed the window): this signal is
    // its request too; otherwise the window is closed as Quit closes it.
    if (!asking) actions_.close();
    if (!window_.isVisible()) {
        met_ = Met::nothing;
        return;
    }
    met_ = window_.isAskingToClose() ? Met::question : Met::refusal;
    if (met_ == Met::refusal)
        std::cerr << "cobblemere: the window did not close; interrupt again (Ctrl+C) to quit at once\n";
    else if (window_.isWaitingForSettings())
        std::cerr << "cobblemere: the window waits for the settings held by " << SettingsSaveWaiter::waitingFor()
                  << "; interrupt again (Ctrl+C) to quit without them\n";
    else
        std::cerr << "cobblemere: the window asks \"" << window_.closeQuestionTitle()
                  << "\" before it quits; interrupt again (Ctrl+C) to quit without answering\n";
}

void TerminateSignals::end() {
    endedAtOnce_ = true;
    if (!SettingsSaveWaiter::waitingFor().empty())
        std::cerr << "cobblemere: quit without the settings that waited\n";
    else if (window_.isVisible())
        std::cerr << "cobblemere: quit without waiting for the window\n";
    actions_.end();
}

}  // namespace cobblemere
