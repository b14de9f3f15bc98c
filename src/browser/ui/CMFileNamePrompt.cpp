/*
 * Builds an alert that asks for a name and readies its field for typing. make returns the alert
 * without showing it, and beginEditing follows once it is on screen. The state of "OK" is kept up
 * in two places: beginEditing sets it for the starting text, because textChanged fires only on a
 * change, and the connection made in make follows later edits.
 */
#include "browser/ui/CMFileNamePrompt.h"

#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <memory>

#include "foundation/LocalizedTexts.h"
#include "platform/ui/AlertController.h"

namespace cobblemere {

namespace {

// make adds "Cancel" first (index 0) and "OK" second (index 1), so a change in the order of its
// addAction calls must change this too.
constexpr std::size_t okIndex = 1;

}  // namespace

int CMFileNamePrompt::selectionLength(const std::string& text, bool isFolder) {
    const QString whole = QString::fromStdString(text);
    if (isFolder) return static_cast<int>(whole.size());
    // The last component taken as a file name, without its extension.
    const std::string stem = std::filesystem::path(text).filename().stem().string();
    // Counted in QString units, not bytes: "café.db" has a five-byte stem and gives 4. Only the
    // last extension is dropped, so "a.tar.gz" gives 5.
    return static_cast<int>(QString::fromStdString(stem).size());
}

AlertController* CMFileNamePrompt::make(Options options) {
    auto* prompt = new AlertController(options.title, options.message, AlertController::Style::alert);
    QLineEdit* field = prompt->addTextField([&](QLineEdit* f) {
        f->setText(QString::fromStdString(options.text));
        f->setAccessibleName(QString::fromStdString(options.isFolder ? "Folder Name" : "File Name"));
    });
    QPointer<QLineEdit> guard(field);
    auto confirmed = std::move(options.confirmed);
    prompt->addAction(AlertAction{localizedCancel(), AlertAction::Style::cancel, {}});
    prompt->addAction(AlertAction{localizedOK(), AlertAction::Style::defaultStyle, [guard, confirmed] {
                                      if (!guard || !confirmed) return;
                                      const std::string text = guard->text().toStdString();
                                      // Checked here as well, so an empty name is not confirmed
                                      // whatever state the button is in.
                                      if (text.empty()) return;
                                      confirmed(text);
                                  }});
    prompt->setPreferredAction(okIndex);
    QPointer<AlertController> alert(prompt);
    QObject::connect(field, &QLineEdit::textChanged, prompt, [alert](const QString& text) {
        if (!alert) return;
        if (QPushButton* ok = alert->button(okIndex)) ok->setEnabled(!text.isEmpty());
    });
    return prompt;
}

void CMFileNamePrompt::beginEditing(AlertController& prompt, bool isFolder) {
    if (prompt.textFields().isEmpty()) return;
    QLineEdit* field = prompt.textFields().first();
    if (QPushButton* ok = prompt.button(okIndex)) ok->setEnabled(!field->text().isEmpty());
    field->setFocus(Qt::OtherFocusReason);
    field->setSelection(0, selectionLength(field->text().toStdString(), isFolder));
}

}  // namespace cobblemere
