#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace cobblemere {

// Picking files with the desktop's file dialog. The dialogs are window-modal and never block:
// the completion runs with the chosen paths, or with none when the user cancelled.
struct DocumentPicker {
    struct Options {
        std::string title;
        std::vector<std::string> extensions;  // without dots; empty = any file
        bool allowsMultipleSelection = false;
        bool directories = false;
        // Where the dialog opens; when empty, a save dialog (and a folder picked to save into)
        // opens in saveFolder(), any other in the working folder.
        std::filesystem::path startFolder;
        // The folder picked with open() is where copies are saved: it opens and is remembered
        // as a save dialog's is.
        bool savesInto = false;
    };
    using Completion = std::function<void(std::vector<std::filesystem::path>)>;

    static void open(QWidget* parent, const Options& options, Completion completion);
    // Asks where to save; the completion receives at most one path.
    static void save(QWidget* parent, const std::string& suggestedName, const Options& options, Completion completion);
    // The folder a save dialog opens in: the one saved to last, while it exists, else the
    // documents folder.
    static std::filesystem::path saveFolder();
    // The dialog's name filter for the extensions ("Files (*.db *.sqlite)").
    static std::string nameFilter(const std::vector<std::string>& extensions);
};

}  // namespace cobblemere
