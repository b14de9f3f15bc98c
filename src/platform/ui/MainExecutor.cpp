#include "platform/ui/MainExecutor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "platform/DispatchQueue.h"

namespace cobblemere {

void installQtMainExecutor() {
    QPointer<QCoreApplication> app = QCoreApplication::instance();
    DispatchQueue::setMainExecutor([app](std::function<void()> work) {
        // Posting an event is thread-safe; the functor runs in the application's thread.
        if (!app) return;
        QMetaObject::invokeMethod(app.data(), std::move(work), Qt::QueuedConnection);
    });
}

void removeQtMainExecutor() { DispatchQueue::setMainExecutor({}); }

}  // namespace cobblemere
