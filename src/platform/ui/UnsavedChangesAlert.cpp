#include "platform/ui/UnsavedChangesAlert.h"

#include "platform/LocalizedString.h"
#include "platform/ui/AlertController.h"

namespace cobblemere {

void presentUnsavedChangesAlert(ViewController& host, const std::string& name, UnsavedChangesAnswers answers) {
    auto* alert = new AlertController(localizedString("Unsaved Changes"),
                                      localizedFormat("The changes to \"%@\" have not been written yet.", {name}),
                                      AlertController::Style::alert);
    auto shared = std::make_shared<UnsavedChangesAnswers>(std::move(answers));
    if (shared->saveLater) {
        alert->addAction({localizedString("Save"), AlertAction::Style::defaultStyle, [shared] {
                              shared->saveLater([shared](bool saved) {
                                  if (shared->answered) shared->answered(saved);
                              });
                          }});
    } else if (shared->save) {
        alert->addAction({localizedString("Save"), AlertAction::Style::defaultStyle, [shared] {
                              const bool saved = shared->save();
                              if (shared->answered) shared->answered(saved);
                          }});
    }
    alert->addAction({localizedString("Discard"), AlertAction::Style::destructive, [shared] {
                          if (shared->discard) shared->discard();
                          if (shared->answered) shared->answered(true);
                      }});
    alert->addAction({localizedString("Cancel"), AlertAction::Style::cancel, [shared] {
                          if (shared->answered) shared->answered(false);
                      }});
    host.present(alert, true);
}

}  // namespace cobblemere
