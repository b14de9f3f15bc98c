/*
 * Helpers for tests of view controllers: one empties Qt's queue of deferred deletions, the other
 * records lifecycle callbacks in a vector the test supplies, so the order of events across several
 * controllers can be compared.
 */
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <functional>
#include <string>
#include <vector>

#include "UiWait.h"
#include "platform/ui/ViewController.h"

namespace cobblemere::testing {

// Runs pending deferred deletions.
inline void flushDeletes() {
    // processEvents() can leave deleteLater() requests pending, so they are sent by type first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// A screen that writes its lifecycle into a shared log as "<name>.<event>".
class LoggingViewController : public ViewController {
public:
    LoggingViewController(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {
        setTitle(name_);
    }

protected:
    void viewDidLoad() override { add("load"); }
    void viewWillAppear() override { add("willAppear"); }
    void viewDidAppear() override { add("didAppear"); }
    void viewWillDisappear() override { add("willDisappear"); }
    void viewDidDisappear() override { add("didDisappear"); }

private:
    void add(const char* event) {
        if (log_) log_->push_back(name_ + "." + event);
    }
    std::string name_;
    // Not owned; null turns logging off.
    std::vector<std::string>* log_;
};

}  // namespace cobblemere::testing
