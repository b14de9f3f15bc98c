#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace cobblemere {

// A failed file operation: the system's error code (0 when none applies) and a message
// that names what failed.
struct FileError {
    int code = 0;
    std::string message;

    static FileError fromErrorCode(const std::error_code& error, const std::string& what,
                                   const std::filesystem::path& path);
    static FileError withMessage(std::string message, int code = 0);
};

}  // namespace cobblemere
