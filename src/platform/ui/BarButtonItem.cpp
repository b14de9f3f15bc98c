#include "platform/ui/BarButtonItem.h"

#include <QKeySequence>

#include "platform/LocalizedString.h"

namespace cobblemere {

namespace {

const char* systemTitle(BarButtonItem::SystemItem item) {
    using S = BarButtonItem::SystemItem;
    switch (item) {
    case S::done: return "Done";
    case S::cancel: return "Cancel";
    case S::save: return "Save";
    case S::add: return "Add";
    case S::edit: return "Edit";
    case S::action: return "Share...";
    case S::trash: return "Delete";
    case S::refresh: return "Refresh";
    case S::flexibleSpace:
    case S::fixedSpace: return "";
    }
    return "";
}

}  // namespace

BarButtonItem::BarButtonItem(const std::string& title, std::function<void()> handler, QObject* parent)
    : QAction(QString::fromStdString(title), parent), handler_(std::move(handler)) {
    connect(this, &QAction::triggered, this, [this] {
        if (handler_) handler_();
    });
}

BarButtonItem::BarButtonItem(SystemItem item, std::function<void()> handler, QObject* parent)
    : BarButtonItem(localizedString(systemTitle(item)), std::move(handler), parent) {
    systemItem_ = item;
    isSystem_ = true;
    if (item == SystemItem::done) style_ = Style::done;
    if (item == SystemItem::cancel) setShortcut(QKeySequence(Qt::Key_Escape));
    if (item == SystemItem::refresh) setShortcut(QKeySequence::Refresh);
    if (isSpace()) setSeparator(true);
}

std::string BarButtonItem::accessibleName() const {
    if (!accessibleName_.empty()) return accessibleName_;
    return text().remove('&').toStdString();
}

void BarButtonItem::setAccessibleName(const std::string& name) {
    accessibleName_ = name;
    emit changed();
}

}  // namespace cobblemere
