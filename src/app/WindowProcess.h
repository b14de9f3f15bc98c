#pragma once

#include <filesystem>

namespace cobblemere {

// The window is a program of its own, so that `cobblemere` starts a command without loading
// the screen libraries (Qt, fonts, styles and their static initialisers). Where it lies: beside
// this program (a build folder), else where the installation puts it.
std::filesystem::path windowProgramPath();

// Replaces this process with the window program, with the same arguments. Returns only when it
// could not be started, with the exit status after saying why on standard error.
int execWindowProgram(char** argv);

}  // namespace cobblemere
