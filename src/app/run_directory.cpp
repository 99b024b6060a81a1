/*
 * Finds the folder of the running executable through the Linux /proc/self/exe link, or else the
 * current directory.
 */
#include "app/run_directory.h"

#include <system_error>

namespace quillet::app {

std::filesystem::path programDirectory() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::filesystem::current_path(error);
    }
    return exe.parent_path();
}

}  // namespace quillet::app
