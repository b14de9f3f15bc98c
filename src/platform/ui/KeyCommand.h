#pragma once

#include <QKeySequence>
#include <functional>
#include <string>

namespace cobblemere {

// A keyboard shortcut a screen answers while it (or one of its children) has focus; the title
// is what a menu listing the command shows.
struct KeyCommand {
    std::string title;
    QKeySequence keys;
    std::function<void()> action;
};

}  // namespace cobblemere
