/*
 * Checks a link's scheme and target, then hands it to the installed opener or, without one, to the
 * desktop.
 */
#include "foundation/ui/OpenExternalURL.h"

#include <QDesktopServices>
#include <QUrl>

namespace cobblemere {

namespace {

std::function<void(const std::string&)>& opener() {
    static std::function<void(const std::string&)> value;
    return value;
}

}  // namespace

bool canOpenExternalURL(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid()) return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == "http" || scheme == "https") return !parsed.host().isEmpty();
    // The recipient of a mail link is its path, so a bare "mailto:" is refused.
    if (scheme == "mailto") return !parsed.path().isEmpty();
    return false;
}

void openExternalURL(const std::string& url) {
    // Checked before the choice of opener, so a replacement receives accepted links only.
    if (!canOpenExternalURL(url)) return;
    if (opener()) {
        opener()(url);
        return;
    }
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

void setExternalURLOpener(std::function<void(const std::string&)> value) { opener() = std::move(value); }

}  // namespace cobblemere
