#pragma once

// A screen reader's session for a test: an X server and a D-Bus session of the test's own, the
// accessibility bus started on it by a reader saying it listens, and the reader scripts (Python,
// over AT-SPI) run in it. The application under test is the test program run a second time.

#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <unistd.h>

#include <iostream>

#include "UiWait.h"

namespace cobblemere::testing {

inline constexpr const char* readerPython = "/usr/bin/python3";  // Debian's, which has the D-Bus module

// A process the test started, ended when the test ends.
struct Started {
    QProcess process;
    ~Started() {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        if (!process.waitForFinished(5000)) process.kill();
        process.waitForFinished(5000);
    }
    // Waits for a whole line of output holding `text`; all output so far.
    // Every wait here is for real work (a server's or a program's start, a reader's run), which a
    // starved machine does slowly: each ends as soon as the line comes or the process ends.
    QString waitForLine(const QString& text, int milliseconds = int(slowMachineBound.count())) {
        waitFor(
            [&] {
                output += QString::fromUtf8(process.readAllStandardOutput());
                return output.contains(text + "\n") || process.state() == QProcess::NotRunning;
            },
            milliseconds);
        output += QString::fromUtf8(process.readAllStandardOutput());
        return output;
    }
    QString output;
};

class ReaderSession {
public:
    bool start(QString& error) {
        for (const QString tool : {"Xvfb", "dbus-daemon", readerPython}) {
            if (QStandardPaths::findExecutable(tool).isEmpty() && !QFileInfo(tool).isExecutable()) {
                error = tool + " is missing (scripts/install-deps installs it)";
                return false;
            }
        }
        environment_ = QProcessEnvironment::systemEnvironment();
        // The accessibility bus keeps its socket in the runtime folder: one of the test's own.
        environment_.insert("XDG_RUNTIME_DIR", runtime_.path());
        x_.process.setProcessEnvironment(environment_);
        x_.process.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        const QString display = x_.waitForLine("").trimmed();
        if (display.isEmpty()) {
            error = "Xvfb did not start: " + QString::fromUtf8(x_.process.readAllStandardError());
            return false;
        }
        environment_.insert("DISPLAY", ":" + display);
        bus_.process.setProcessEnvironment(environment_);
        bus_.process.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        const QString address = bus_.waitForLine("").trimmed();
        if (address.isEmpty()) {
            error = "dbus-daemon did not start: " + QString::fromUtf8(bus_.process.readAllStandardError());
            return false;
        }
        environment_.insert("DBUS_SESSION_BUS_ADDRESS", address);
        QString listening;
        return read({"listen"}, listening, error);
    }

    const QProcessEnvironment& environment() const { return environment_; }

    // Runs a reader script (a path below the source folder) with `arguments`; its output, or
    // false and why.
    bool read(const QStringList& arguments, QString& output, QString& error,
              const QString& script = "/tests/platform/ui/atspi_reader.py") const {
        Started reader;
        reader.process.setProcessEnvironment(environment_);
        reader.process.start(readerPython, QStringList{qEnvironmentVariable("CM_SOURCE_DIR") + script} + arguments);
        waitFor([&] { return reader.process.state() == QProcess::NotRunning; }, slowMachineBound);
        output = QString::fromUtf8(reader.process.readAllStandardOutput());
        if (reader.process.exitStatus() == QProcess::NormalExit && reader.process.exitCode() == 0) return true;
        error = "the reader failed: " + QString::fromUtf8(reader.process.readAllStandardError());
        return false;
    }

private:
    QTemporaryDir runtime_;
    QProcessEnvironment environment_;
    Started x_, bus_;
};

// The application's side, once its window is up: says "ready" and stays, answering the reader,
// until the test closes its standard input; false when that never came. The test closes it once
// its reader has run, which may take the slow-machine bound.
inline bool sayReadyAndServeUntilInputCloses(int milliseconds = int(2 * slowMachineBound.count())) {
    bool done = false;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) done = true;
    });
    std::cout << "ready" << std::endl;
    return waitFor([&] { return done; }, milliseconds);
}

}  // namespace cobblemere::testing
