/*
 * Decides whether animations should be left out. The widget's style is asked first, as that is
 * cheap; only when it still animates is GNOME's setting read through a gsettings process, whose
 * answer is kept for the rest of the run.
 */
#include "platform/ui/ReducedMotion.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStyle>
#include <QWidget>

namespace cobblemere {

namespace {

// Read once: the desktop's setting rarely changes while the program runs, and asking costs a
// process.
bool gnomeDisablesMotion() {
    static const bool value = [] {
        if (qEnvironmentVariableIsEmpty("XDG_CURRENT_DESKTOP")) return false;  // no desktop session
        const QString gsettings = QStandardPaths::findExecutable("gsettings");
        if (gsettings.isEmpty()) return false;
        QProcess process;
        process.start(gsettings, {"get", "org.gnome.desktop.interface", "enable-animations"});
        // The caller waits here, for at most a second each for the answer and for the end of a
        // killed process.
        if (!process.waitForFinished(1000)) {
            process.kill();
            process.waitForFinished(1000);
            return false;
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return false;
        return gnomeAnimationsSettingDisablesMotion(process.readAllStandardOutput().toStdString());
    }();
    return value;
}

}  // namespace

// gsettings ends its answer with a newline, so "false\n" is trimmed to "false" before comparing.
bool gnomeAnimationsSettingDisablesMotion(std::string_view output) {
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.remove_suffix(1);
    return output == "false";
}

bool desktopPrefersReducedMotion(const QWidget* widget) {
    const QStyle* style = widget ? widget->style() : QApplication::style();
    if (style && style->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, widget) <= 0) return true;
    return gnomeDisablesMotion();
}

}  // namespace cobblemere
