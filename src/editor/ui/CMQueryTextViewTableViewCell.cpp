/*
 * Puts a given editor view into a row without margins and switches off its editing, keeping no
 * owning pointer.
 */
#include "editor/ui/CMQueryTextViewTableViewCell.h"

#include <QVBoxLayout>

#include "editor/ui/CMQueryTextView.h"

namespace cobblemere {

CMQueryTextViewTableViewCell::CMQueryTextViewTableViewCell(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void CMQueryTextViewTableViewCell::setTextView(CMQueryTextView* view) {
    textView_ = view;
    if (!view) return;
    view->setEditable(false);
    // Adding reparents the view, so a view already here is not added twice.
    if (view->parentWidget() != this) layout()->addWidget(view);
}

}  // namespace cobblemere
