/*
 * Asks the user how to settle a conflict between their edits and a changed file, and answers
 * through the callbacks in DocumentConflictChoices. The call returns as soon as the alert is
 * presented, so the choice arrives later. Keep Mine and Cancel call back directly, while Reload
 * first opens a second alert whose buttons lead to reload or cancel.
 */
#include "foundation/ui/DocumentConflictAlert.h"

#include <QPointer>
#include <memory>

#include "platform/LocalizedString.h"
#include "platform/ui/AlertController.h"

namespace cobblemere {

bool presentDocumentConflictAlert(ViewController& host, const std::string& fileName, DocumentConflictChoices choices) {
    if (host.presentedViewController()) return false;
    // The handlers of both alerts outlive this call and share one set of callbacks, each of which
    // may be empty.
    auto shared = std::make_shared<DocumentConflictChoices>(std::move(choices));
    auto* alert = new AlertController(
        localizedString("The file was changed elsewhere"),
        localizedFormat("“%@” was changed by someone else while you edited it. Reload it and lose your changes, "
                        "or keep your version and replace the other one?",
                        {fileName}),
        AlertController::Style::alert);
    // The host may be destroyed while the alert is open; the Reload handler then finds null and
    // stops without calling back.
    QPointer<ViewController> presenter(&host);
    alert->addAction({localizedString("Reload"), AlertAction::Style::destructive, [presenter, shared, fileName] {
                          if (!presenter) return;
                          auto* confirm = new AlertController(
                              localizedString("Discard your changes?"),
                              localizedFormat("Your unsaved changes to “%@” will be lost.", {fileName}),
                              AlertController::Style::alert);
                          confirm->addAction({localizedString("Reload"), AlertAction::Style::destructive, [shared] {
                                                  if (shared->reload) shared->reload();
                                              }});
                          // Backing out of the confirmation ends the whole question with cancel;
                          // the first alert does not come back.
                          confirm->addAction({localizedString("Cancel"), AlertAction::Style::cancel, [shared] {
                                                  if (shared->cancel) shared->cancel();
                                              }});
                          presenter->present(confirm, true);
                      }});
    alert->addAction({localizedString("Keep Mine"), AlertAction::Style::defaultStyle, [shared] {
                          if (shared->keepMine) shared->keepMine();
                      }});
    alert->addAction({localizedString("Cancel"), AlertAction::Style::cancel, [shared] {
                          if (shared->cancel) shared->cancel();
                      }});
    // Counted from 0 in the order added, 1 is Keep Mine, so reordering the actions means changing
    // this number.
    alert->setPreferredAction(1);
    host.present(alert, true);
    return true;
}

}  // namespace cobblemere
