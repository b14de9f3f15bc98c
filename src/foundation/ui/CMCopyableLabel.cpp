/*
 * Gives a label a Copy action shared by the keyboard and the context menu: both end in copy(),
 * which takes the label's whole text.
 */
#include "foundation/ui/CMCopyableLabel.h"

#include <QKeyEvent>
#include <QMenu>

#include "platform/LocalizedString.h"
#include "platform/ui/Clipboard.h"

namespace cobblemere {

CMCopyableLabel::CMCopyableLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // A QLabel takes no focus by default, and without it the copy shortcut would not reach
    // keyPressEvent; this policy accepts focus by click and by Tab.
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // A press and hold on a touch screen arrives as a context-menu request too.
    connect(this, &QWidget::customContextMenuRequested, this, &CMCopyableLabel::showContextMenu);
}

void CMCopyableLabel::copy() {
    if (text().isEmpty()) {
        Clipboard::setString(std::nullopt);
    } else {
        Clipboard::setString(text().toStdString());
    }
}

QMenu* CMCopyableLabel::makeContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    QAction* copyAction =
        menu->addAction(QString::fromStdString(localizedString("Copy")), this, &CMCopyableLabel::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    return menu;
}

void CMCopyableLabel::showContextMenu(const QPoint& position) {
    setFocus(Qt::OtherFocusReason);  // the label becomes the one the menu acts for
    QMenu* menu = makeContextMenu(this);
    // Each request makes a new menu, so it deletes itself on closing instead of piling up under
    // the label.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The request's position is in the label's coordinates, while popup takes screen coordinates.
    menu->popup(mapToGlobal(position));
}

void CMCopyableLabel::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    QLabel::keyPressEvent(event);
}

}  // namespace cobblemere
