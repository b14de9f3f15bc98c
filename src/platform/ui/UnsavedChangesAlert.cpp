/*
 * Builds the alert from the answers and words given, falling back to the usual text for each empty
 * word. Each button runs its own step first and then reports through answered whether the screen
 * may go.
 */
#include "platform/ui/UnsavedChangesAlert.h"

#include "platform/LocalizedString.h"
#include "platform/ui/AlertController.h"

namespace cobblemere {

void presentUnsavedChangesAlert(ViewController& host, const std::string& name, UnsavedChangesAnswers answers,
                                const UnsavedChangesWords& words) {
    const std::string message = words.message.empty()
                                    ? localizedFormat("The changes to \"%@\" have not been written yet.", {name})
                                    : words.message;
    const std::string saveTitle = words.saveTitle.empty() ? localizedString("Save") : words.saveTitle;
    const std::string cancelTitle = words.cancelTitle.empty() ? localizedString("Cancel") : words.cancelTitle;
    auto* alert = new AlertController(localizedString("Unsaved Changes"), message, AlertController::Style::alert);
    // The actions share one set of answers, which lives as long as any of their closures does.
    auto shared = std::make_shared<UnsavedChangesAnswers>(std::move(answers));
    // saveLater wins when both are set; with neither, just Discard and Cancel are offered.
    if (shared->saveLater) {
        alert->addAction({saveTitle, AlertAction::Style::defaultStyle, [shared] {
                              // The callback holds the answers too, so they outlast the alert
                              // while the save is still going on.
                              shared->saveLater([shared](bool saved) {
                                  if (shared->answered) shared->answered(saved);
                              });
                          }});
    } else if (shared->save) {
        alert->addAction({saveTitle, AlertAction::Style::defaultStyle, [shared] {
                              const bool saved = shared->save();
                              if (shared->answered) shared->answered(saved);
                          }});
    }
    alert->addAction({localizedString("Discard"), AlertAction::Style::destructive, [shared] {
                          if (shared->discard) shared->discard();
                          // Reported after discard has run, so the work is already dropped when
                          // the screen is told it may go.
                          if (shared->answered) shared->answered(true);
                      }});
    alert->addAction({cancelTitle, AlertAction::Style::cancel, [shared] {
                          if (shared->answered) shared->answered(false);
                      }});
    host.present(alert, true);
}

}  // namespace cobblemere
