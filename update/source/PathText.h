#pragma once

#include <string>

namespace Updater {

// `folder` + "/" + `name` (no second slash when the folder ends in one; the
// name alone for an empty folder).
inline std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The folder part of a relative name ("" at the top).
inline std::string folderOf(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

} // namespace Updater
