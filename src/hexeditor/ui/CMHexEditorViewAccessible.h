#pragma once

#include <QAccessibleWidget>

namespace cobblemere {

class CMHexEditorView;

// What a screen reader reads of the byte grid: one child, the byte the keyboard is on, named by
// its offset and column, with its shown value (two hex digits, or its character) as its value.
class CMHexEditorViewAccessible : public QAccessibleWidget {
public:
    explicit CMHexEditorViewAccessible(CMHexEditorView* view);
    ~CMHexEditorViewAccessible() override;

    // Lets Qt build this interface for every byte grid; safe to call more than once.
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;

private:
    mutable QAccessible::Id current_ = 0;
};

}  // namespace cobblemere
