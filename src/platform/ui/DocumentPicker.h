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
        std::filesystem::path startFolder;
    };
    using Completion = std::function<void(std::vector<std::filesystem::path>)>;

    static void open(QWidget* parent, const Options& options, Completion completion);
    // Asks where to save; the completion receives at most one path.
    static void save(QWidget* parent, const std::string& suggestedName, const Options& options, Completion completion);
    // The dialog's name filter for the extensions ("Files (*.db *.sqlite)").
    static std::string nameFilter(const std::vector<std::string>& extensions);
};

}  // namespace cobblemere
