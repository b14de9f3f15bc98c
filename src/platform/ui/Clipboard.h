#pragma once

#include <QByteArray>
#include <optional>
#include <string>

namespace cobblemere {

// The general clipboard, with text kept as UTF-8.
struct Clipboard {
    static std::optional<std::string> string();
    // An absent text clears the clipboard's text.
    static void setString(const std::optional<std::string>& text);
    static QByteArray data(const QString& mimeType);
    static void setData(const QString& mimeType, const QByteArray& bytes);
};

}  // namespace cobblemere
