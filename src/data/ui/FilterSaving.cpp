/*
 * Takes a filter from a typed name to a new file, in two halves joined by the folder picker. The
 * prompt checks the name, stores it in the picker's userInfo and presents the picker; once a
 * folder is chosen, savedFilterName reads the name back and writeNewFilterFile creates the file. A
 * bad name in either half leads to the error alert, whose OK opens the prompt again with that
 * name. The host is held weakly across the alerts, and the cancelled callback is passed along each
 * step so that backing out later still reaches it.
 */
#include "data/ui/FilterSaving.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <memory>
#include <system_error>

#include "browser/FileNameRules.h"
#include "browser/ui/BrowseFileListTabBarController.h"
#include "browser/ui/BrowsePickerSheet.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/FileUtilities.h"
#include "platform/LocalizedString.h"
#include "platform/ui/AlertController.h"
#include "editor/CMTextDocument.h"
#include "platform/ui/ViewController.h"

namespace cobblemere {

void presentSaveFilterPrompt(ViewController& host, QObject* pickerDelegate, const std::string& presetName,
                             std::function<void()> cancelled) {
    auto* alert = new AlertController(localizedString("Save Filter"), localizedString("Please enter a filter name"),
                                      AlertController::Style::alert);
    // The text field writes to this string and the OK action reads it after this function has
    // returned, so both share ownership of it.
    auto name = std::make_shared<std::string>(presetName.empty() ? localizedString("Untitled") : presetName);
    QPointer<AlertController> weakAlert(alert);
    alert->addTextField([name, weakAlert](QLineEdit* field) {
        field->setText(QString::fromStdString(*name));
        field->setAccessibleName(QString::fromStdString(localizedString("Filter Name")));
        QObject::connect(field, &QLineEdit::textChanged, field, [name, weakAlert](const QString& text) {
            *name = text.toStdString();
            // Button 1 is OK because Cancel is added first; changing the order of the actions
            // would disable the wrong button.
            if (weakAlert) {
                if (QPushButton* ok = weakAlert->button(1)) ok->setEnabled(!text.isEmpty());
            }
        });
    });
    QPointer<ViewController> self(&host);
    alert->addAction({localizedString("Cancel"), AlertAction::Style::cancel, cancelled});
    AlertAction ok{localizedString("OK"), AlertAction::Style::defaultStyle, [self, pickerDelegate, name, cancelled] {
                       if (!self || name->empty()) return;
                       // Checked before the picker opens, so a name that breaks the rules costs no
                       // folder choice.
                       if (auto problem = FileNameRules::problemWithName(*name)) {
                           presentSaveFilterNameError(*self, pickerDelegate, *problem, *name, cancelled);
                           return;
                       }
                       BrowseFileListTabBarController* picker =
                           BrowsePickerSheet::make(BrowseGoal::pickFolder, pickerDelegate);
                       picker->userInfo["FileName"] = *name;
                       self->present(picker, true);
                   }};
    ok.enabled = !name->empty();
    alert->addAction(std::move(ok));
    alert->setPreferredAction(1);
    host.present(alert, true);
}

void presentSaveFilterNameError(ViewController& host, QObject* pickerDelegate, const std::string& message,
                                const std::string& name, std::function<void()> cancelled) {
    auto* alert = new AlertController(localizedString("Error"), message, AlertController::Style::alert);
    QPointer<ViewController> self(&host);
    alert->addAction({localizedString("OK"), AlertAction::Style::cancel, [self, pickerDelegate, name, cancelled] {
                          if (self) presentSaveFilterPrompt(*self, pickerDelegate, name, cancelled);
                      }});
    host.present(alert, true);
}

std::string savedFilterName(const std::any& fileName) {
    // The cast matches only a std::string held in the any; an empty any or another type, even a C
    // string, gives the localized "Untitled".
    if (const auto* text = std::any_cast<std::string>(&fileName)) return *text;
    return localizedString("Untitled");
}

std::optional<std::filesystem::path> writeNewFilterFile(ViewController& host, QObject* pickerDelegate,
                                                        const std::filesystem::path& folder, const std::string& name,
                                                        const std::string& text, std::function<void()> cancelled) {
    const std::string extension = CobblemereConstants::filterFileExtensions().front();
    // The name alone is checked first: ".." would otherwise pass as "...cmfilter".
    if (auto problem = FileNameRules::problemWithName(name)) {
        presentSaveFilterNameError(host, pickerDelegate, *problem, name, cancelled);
        return std::nullopt;
    }
    // The extension is appended here, so "Sales" becomes "Sales.cmfilter"; no path comes back when
    // the joined name cannot be a child of the folder.
    const auto target = FileNameRules::childURL(folder, name + "." + extension);
    if (!target) {
        presentSaveFilterNameError(host, pickerDelegate, localizedString("Invalid file name."), name, cancelled);
        return std::nullopt;
    }
    // Unlike a bad name, a taken name does not bring the prompt back: OK on this alert runs the
    // cancelled callback.
    auto showTaken = [&] {
        auto* alert =
            new AlertController(localizedFormat("The name \"%@\" is already taken. Please choose a different name.",
                                                {target->filename().string()}),
                                std::nullopt, AlertController::Style::alert);
        alert->addAction({localizedString("OK"), AlertAction::Style::cancel, cancelled});
        host.present(alert, true);
    };
    auto showError = [&](const std::string& message) {
        auto* alert = new AlertController(localizedString("Error"), message, AlertController::Style::alert);
        alert->addAction({localizedString("OK"), AlertAction::Style::cancel, cancelled});
        host.present(alert, true);
    };
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as a taken
    // name. If the lookup itself fails, the result counts as absent and the exclusive create below
    // decides.
    if (std::filesystem::exists(std::filesystem::symlink_status(*target, error))) {
        showTaken();
        return std::nullopt;
    }
    // The name is taken exclusively before writing, so that nothing made meanwhile is replaced.
    if (!createFileExclusively(*target, error)) {
        if (error == std::errc::file_exists)
            showTaken();
        else
            showError(error.message());
        return std::nullopt;
    }
    std::string message;
    // By now the file exists, empty, as a claim on the name. If writing the text fails it is
    // removed again, so that no empty filter stays behind and a retry does not find the name
    // taken.
    if (!writeFileAtomically(*target, text, message)) {
        std::filesystem::remove(*target, error);
        showError(message);
        return std::nullopt;
    }
    return *target;
}

}  // namespace cobblemere
