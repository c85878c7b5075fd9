#pragma once

// Everything a folder holds, for "unchanged byte for byte" checks: each
// entry's kind, permission bits and content (a link's target; a size only
// for files above 1 MiB; nothing for a pipe, a socket or a device).

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

inline std::map<std::string, std::string> treeSnapshot(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        const fs::file_status status = fs::symlink_status(p);
        std::string entry = std::to_string(static_cast<int>(status.permissions())) + " ";
        if (fs::is_symlink(status)) {
            entry += "link " + fs::read_symlink(p).string();
        } else if (fs::is_directory(status)) {
            entry += "folder";
        } else if (!fs::is_regular_file(status)) {
            entry += "special"; // a pipe, a socket or a device: never opened
        } else if (fs::file_size(p) > (1u << 20)) {
            entry += "file of " + std::to_string(fs::file_size(p)) + " bytes";
        } else {
            std::ifstream in(p, std::ios::binary);
            entry += "file " + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        tree[fs::relative(p, root).string()] = entry;
    }
    return tree;
}
