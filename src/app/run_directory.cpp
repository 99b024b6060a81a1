#include "app/run_directory.h"

#include <filesystem>
#include <system_error>

#include "app/file_bytes.h"

namespace quillet::app {

std::string programDirectory() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return pathText(std::filesystem::current_path(error));
    }
    return pathText(exe.parent_path());
}

}  // namespace quillet::app
