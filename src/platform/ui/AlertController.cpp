/*
 * Builds the alert's widgets from the actions, fields and texts collected beforehand, and turns a
 * click, Return or Escape into one choice. Every way of answering goes through choose(), which
 * lets a single answer through, dismisses the alert and then runs the handler. Actions have to be
 * added before loadView runs, because buttons and shortcuts are made only there; the message and
 * text fields can still change afterwards. An action's index is shared by actions_, buttons_ and
 * the connected lambdas.
 */
#include "platform/ui/AlertController.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <QShortcut>

namespace cobblemere {

AlertController::AlertController(std::string title, std::optional<std::string> message, Style style, QObject* parent)
    : ViewController(parent), style_(style), message_(std::move(message)) {
    setTitle(std::move(title));
    setModalPresentationStyle(ModalPresentationStyle::formSheet);
}

void AlertController::setMessage(std::optional<std::string> message) {
    message_ = std::move(message);
    // Before loadView there is no label; the stored message is picked up when it is built.
    if (messageLabel_) {
        messageLabel_->setText(QString::fromStdString(message_.value_or("")));
        messageLabel_->setVisible(message_.has_value());
    }
}

void AlertController::addAction(AlertAction action) { actions_.push_back(std::move(action)); }

QLineEdit* AlertController::addTextField(const std::function<void(QLineEdit*)>& configure) {
    auto* field = new QLineEdit();
    textFields_.append(field);
    if (isViewLoaded()) {
        auto* layout = static_cast<QBoxLayout*>(view()->layout());
        // The title holds slot 0 and the message slot 1. The new field is already counted, so the
        // first goes to 2 + 1 - 1 = 2 and the third to 4, ahead of the button row.
        layout->insertWidget(2 + static_cast<int>(textFields_.size()) - 1, field);
    }
    if (configure) configure(field);
    return field;
}

QPushButton* AlertController::button(std::size_t index) const {
    return index < static_cast<std::size_t>(buttons_.size()) ? buttons_[static_cast<qsizetype>(index)] : nullptr;
}

void AlertController::choose(std::size_t index) {
    // chosen_ is never reset, so a second click or key press during the dismissal does nothing. An
    // index past the end is ignored as well.
    if (index >= actions_.size() || chosen_ || !actions_[index].enabled) return;
    chosen_ = true;
    // Copied out so the callback does not depend on this controller or its actions_ when the
    // dismissal finishes.
    auto handler = actions_[index].handler;
    dismiss(true, [handler] {
        if (handler) handler();
    });
}

QWidget* AlertController::loadView() {
    auto* root = new QWidget();
    auto* layout = new QVBoxLayout(root);
    auto* titleLabel = new QLabel(QString::fromStdString(title()));
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    titleLabel->setWordWrap(true);
    titleLabel->setVisible(!title().empty());
    layout->addWidget(titleLabel);
    // The label is made even without a message, only hidden: setMessage can show one later, and
    // the text fields keep starting at slot 2.
    messageLabel_ = new QLabel(QString::fromStdString(message_.value_or("")));
    messageLabel_->setWordWrap(true);
    messageLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    messageLabel_->setVisible(message_.has_value());
    layout->addWidget(messageLabel_);
    for (QLineEdit* field : textFields_) layout->addWidget(field);

    QBoxLayout* buttons = style_ == Style::alert ? static_cast<QBoxLayout*>(new QHBoxLayout())
                                                 : static_cast<QBoxLayout*>(new QVBoxLayout());
    if (style_ == Style::alert) buttons->addStretch();
    // Return never chooses an answer that destroys something on its own: without a safe answer
    // besides Cancel, Cancel is the default.
    std::optional<std::size_t> preferred = preferred_;
    // An index from setPreferredAction skips both searches. For Delete (destructive) and Cancel,
    // the first search finds nothing and the second picks Cancel, index 1. With destructive
    // actions alone nothing is preferred, and no Return shortcut is made.
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        if (!preferred && actions_[i].style == AlertAction::Style::defaultStyle) preferred = i;
    }
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        if (!preferred && actions_[i].style == AlertAction::Style::cancel) preferred = i;
    }
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        const AlertAction& action = actions_[i];
        auto* button = new QPushButton(QString::fromStdString(action.title));
        button->setEnabled(action.enabled);
        // An auto-default button in a dialog becomes the default when it gets the focus, which
        // would take Return away from the preferred action.
        button->setAutoDefault(false);
        button->setDefault(preferred == i);
        if (action.style == AlertAction::Style::destructive) {
            QPalette palette = button->palette();
            palette.setColor(QPalette::ButtonText, Qt::red);
            button->setPalette(palette);
        }
        connect(button, &QPushButton::clicked, this, [this, i] { choose(i); });
        buttons_.append(button);
        buttons->addWidget(button);
        if (action.style == AlertAction::Style::cancel) {
            auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), root);
            // Window context makes the key work wherever the focus is in the window, including a
            // text field.
            escape->setContext(Qt::WindowShortcut);
            connect(escape, &QShortcut::activated, this, [this, i] { choose(i); });
        }
    }
    if (preferred) {
        auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), root);
        enter->setContext(Qt::WindowShortcut);
        connect(enter, &QShortcut::activated, this, [this, p = *preferred] { choose(p); });
    }
    layout->addLayout(buttons);
    return root;
}

QSize AlertController::preferredContentSize() {
    QSize hint = view()->sizeHint();
    // The title is also the dialog's window title: wide enough for the window manager's title
    // bar to show it whole beside its buttons, as far as the screen allows.
    QFont titleFont = view()->font();
    titleFont.setBold(true);
    // Measured in bold, with 160 pixels added for the rest of the title bar.
    const int titleBar = QFontMetrics(titleFont).horizontalAdvance(QString::fromStdString(title())) + 160;
    const QScreen* screen = view()->screen();
    const int most = screen ? screen->availableGeometry().width() * 9 / 10 : 1200;
    // The floor of 320 outranks the screen limit. On a screen 1000 wide the limit is 900, so a
    // title needing 1100 gets 900; on one 300 wide the limit of 270 is raised to 320.
    return QSize(std::min(std::max({hint.width(), 320, titleBar}), std::max(320, most)), hint.height());
}

}  // namespace cobblemere
