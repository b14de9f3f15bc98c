#pragma once

#include <QPointer>
#include <QWidget>

#include "editor/ui/CMQueryTextView.h"

namespace cobblemere {

// A row that shows coloured SQL read-only (the formatting settings preview it).
class CMQueryTextViewTableViewCell : public QWidget {
    Q_OBJECT
public:
    explicit CMQueryTextViewTableViewCell(QWidget* parent = nullptr);

    CMQueryTextView* textView() const { return textView_; }
    // Holds the view weakly and makes it read-only.
    void setTextView(CMQueryTextView* view);

private:
    QPointer<CMQueryTextView> textView_;
};

}  // namespace cobblemere
