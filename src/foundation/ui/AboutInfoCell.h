#pragma once

#include <QLabel>
#include <QWidget>

#include "foundation/ui/CMRoundedImageView.h"

namespace cobblemere {

// The about screen's first row: the application icon (corner radius 10), its name and
// "Version x.y".
class AboutInfoCell : public QWidget {
    Q_OBJECT
public:
    explicit AboutInfoCell(QWidget* parent = nullptr);

    CMRoundedImageView* iconImageView() const { return iconImageView_; }
    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* versionLabel() const { return versionLabel_; }

private:
    CMRoundedImageView* iconImageView_;
    QLabel* titleLabel_;
    QLabel* versionLabel_;
};

}  // namespace cobblemere
