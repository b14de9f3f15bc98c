#pragma once

#include <QIcon>
#include <string>

namespace cobblemere {

// The browser's own images, drawn with QPainter and cached by name: "Database_19x26",
// "Folder_27x23", "Query_24x21", "CSV_24x33", "DataFilter_Fill", "Cloud", "iDevice",
// "FileLinkIndicator", "Document". An unknown name gives a null icon.
struct CMFileListIcons {
    static QIcon icon(const std::string& name);
    // The icon with a short text (a companion kind such as "wal") written across its foot.
    static QIcon iconWithText(const std::string& name, const std::string& text);
    // The same, greyed for an item the list cannot open.
    static QIcon dimmedIcon(const std::string& name, const std::string& text);
};

}  // namespace cobblemere
