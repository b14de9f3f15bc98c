#pragma once

#include <QLabel>

class QMenu;

namespace cobblemere {

// A label whose text the user can copy: its context menu (right click or a long press) offers
// Copy, and Ctrl+C copies while it has focus.
class CMCopyableLabel : public QLabel {
    Q_OBJECT
public:
    explicit CMCopyableLabel(const QString& text = {}, QWidget* parent = nullptr);

    // Puts the text on the clipboard; an empty label clears the clipboard's text.
    void copy();
    // The menu the label shows, for the given parent (the caller owns it).
    QMenu* makeContextMenu(QWidget* parent);
    void showContextMenu(const QPoint& position);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace cobblemere
