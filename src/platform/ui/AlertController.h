#pragma once

#include <QList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace cobblemere {

struct AlertAction {
    enum class Style { defaultStyle, cancel, destructive };
    std::string title;
    Style style = Style::defaultStyle;
    std::function<void()> handler;  // runs after the alert is dismissed
    bool enabled = true;
};

// A titled message with buttons (and, in the alert style, text fields). Choosing a button
// dismisses the alert, then runs the button's handler. Escape chooses the cancel button.
class AlertController : public ViewController {
    Q_OBJECT
public:
    enum class Style { alert, actionSheet };

    AlertController(std::string title, std::optional<std::string> message, Style style, QObject* parent = nullptr);

    Style style() const { return style_; }
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> message);

    void addAction(AlertAction action);
    const std::vector<AlertAction>& actions() const { return actions_; }
    // The action Return chooses; by default the first non-cancel action.
    void setPreferredAction(std::size_t index) { preferred_ = index; }

    // Text fields are for the alert style only; configure runs once on the new field.
    QLineEdit* addTextField(const std::function<void(QLineEdit*)>& configure = {});
    const QList<QLineEdit*>& textFields() const { return textFields_; }

    // The button of an action, once the view is loaded.
    QPushButton* button(std::size_t index) const;
    // Chooses the action as a click on its button would.
    void choose(std::size_t index);

protected:
    QWidget* loadView() override;
    QSize preferredContentSize() override;

private:
    Style style_;
    std::optional<std::string> message_;
    std::vector<AlertAction> actions_;
    std::optional<std::size_t> preferred_;
    QList<QLineEdit*> textFields_;
    QList<QPushButton*> buttons_;
    QLabel* messageLabel_ = nullptr;
    bool chosen_ = false;
};

}  // namespace cobblemere
