#pragma once

#include <any>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QObject;

namespace cobblemere {

class ViewController;

// Saving a filter under a name, as the filter editor's Save and the data screen's question
// about an unsaved filter both do: a name prompt, then a folder picker, then a new file.

// The "Save Filter" prompt on `host`. A usable name goes on to the folder picker, whose
// delegate gets the folder (the name in its userInfo "FileName"); a name that cannot be used
// shows why, then the prompt again. Cancel runs `cancelled`.
void presentSaveFilterPrompt(ViewController& host, QObject* pickerDelegate, const std::string& presetName = {},
                             std::function<void()> cancelled = {});
// The reason a name cannot be used, then the prompt again with that name.
void presentSaveFilterNameError(ViewController& host, QObject* pickerDelegate, const std::string& message,
                                const std::string& name, std::function<void()> cancelled = {});
// The name the picker carries for the folder it hands back.
std::string savedFilterName(const std::any& fileName);

// Writes `text` as a new filter file `name`.cmfilter in `folder`. A file of that name is never
// replaced: a taken name, a bad name or a failed write is shown on `host` (a bad name through
// the prompt again) and gives nothing.
std::optional<std::filesystem::path> writeNewFilterFile(ViewController& host, QObject* pickerDelegate,
                                                        const std::filesystem::path& folder, const std::string& name,
                                                        const std::string& text, std::function<void()> cancelled = {});

}  // namespace cobblemere
