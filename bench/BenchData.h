#pragma once

// The benches' material: the repository's tests/data, whose folder the build
// passes as BRIVANE_TEST_DATA_DIR. Other files are given on a bench's command
// line; none is read by a fixed path outside the repository.

#include <cstdio>
#include <fstream>
#include <string>

// The path of `name` in the repository's test material.
inline std::string benchDataFile(const char* name)
{
    return std::string(BRIVANE_TEST_DATA_DIR) + "/" + name;
}

// Whether the file at `path` can be read; when not, says so on stderr with
// `why`: what the bench wants of the file and how to give it another.
inline bool benchInputReadable(const std::string& path, const char* why)
{
    if (std::ifstream(path, std::ios::binary))
        return true;
    std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), why);
    return false;
}
