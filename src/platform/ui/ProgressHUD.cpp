#include "platform/ui/ProgressHUD.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace cobblemere {

ProgressHUD::ProgressHUD(QWidget* host) : QWidget(host), label_(new QLabel(this)) {
    setObjectName("ProgressHUD");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("#ProgressHUD { background: rgba(0, 0, 0, 60); }");
    auto* panel = new QWidget(this);
    panel->setObjectName("ProgressHUDPanel");
    panel->setAutoFillBackground(true);
    auto* panelLayout = new QVBoxLayout(panel);
    auto* spinner = new QProgressBar(panel);
    spinner->setRange(0, 0);  // busy indicator
    spinner->setTextVisible(false);
    panelLayout->addWidget(spinner);
    label_->setAlignment(Qt::AlignCenter);
    panelLayout->addWidget(label_);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(panel, 0, Qt::AlignCenter);
    layout->addStretch();
    host->installEventFilter(this);
}

ProgressHUD* ProgressHUD::of(const QWidget* host) {
    if (!host) return nullptr;
    return host->findChild<ProgressHUD*>(QString(), Qt::FindDirectChildrenOnly);
}

void ProgressHUD::show(QWidget* host, const std::string& text) {
    if (!host) return;
    ProgressHUD* hud = of(host);
    if (!hud) {
        hud = new ProgressHUD(host);
        hud->setInteractionBlocked(true);
    }
    ++hud->count_;
    hud->label_->setText(QString::fromStdString(text));
    hud->cover();
    hud->QWidget::show();
    hud->raise();
}

void ProgressHUD::hide(QWidget* host) {
    ProgressHUD* hud = of(host);
    if (!hud) return;
    if (--hud->count_ > 0) return;
    hud->setInteractionBlocked(false);
    host->removeEventFilter(hud);
    hud->QWidget::hide();
    hud->setParent(nullptr);
    hud->deleteLater();
}

std::string ProgressHUD::text() const { return label_->text().toStdString(); }

void ProgressHUD::cover() {
    if (parentWidget()) setGeometry(parentWidget()->rect());
}

// Interaction is switched off by disabling the host's other children (remembering which were
// enabled), so keyboard focus and shortcuts cannot reach them under the overlay.
void ProgressHUD::setInteractionBlocked(bool blocked) {
    QWidget* host = parentWidget();
    if (!host) return;
    if (blocked) {
        // The control with the keyboard in the host's window, also while that window is not the
        // active one yet (a sheet just presented): disabling drops it all the same.
        QWidget* focus = host->window()->focusWidget();
        if (focus && host->isAncestorOf(focus)) focusBefore_ = focus;
        for (QWidget* child : host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child == this || child->isWindow() || !child->isEnabled()) continue;
            child->setEnabled(false);
            disabled_.append(child);
        }
    } else {
        for (auto& child : disabled_) {
            if (child) child->setEnabled(true);
        }
        disabled_.clear();
        // Disabling dropped the keyboard; it goes back unless something else has taken it since.
        QWidget* back = focusBefore_;
        if (back && back->isVisible() && back->isEnabled() && !back->window()->focusWidget()) {
            back->setFocus(Qt::OtherFocusReason);
        }
    }
}

bool ProgressHUD::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) cover();
    return QWidget::eventFilter(watched, event);
}

}  // namespace cobblemere
