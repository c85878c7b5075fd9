#pragma once

// The local version file "config/version.cfg" (section Main: Version and
// UpdateURL) and the packed form in which versions are compared. The main
// program's update check reads the same file through these functions.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Updater {

// Relative to the program folder, which is the current directory.
inline const char* const kVersionFilePath = "config/version.cfg";

// A value is read as into a 1024-byte buffer: at most 1023 characters.
constexpr std::size_t kVersionValueMaxChars = 1023;

// The value of `key` in section Main of the version file, or `defaultValue`.
std::string readVersionConfig(const std::string& key, const std::string& defaultValue,
                              const std::string& path = kVersionFilePath);

// True when `text` begins with three numbers joined by dots (as the pattern
// "%d.%d.%d" reads them); `packed` then receives their packed form.
bool scanVersion(const std::string& text, std::uint32_t* packed);

// a.b.c as a in bits 24-31, b in 16-23, c in 0-15 (each cut to its field);
// 0 for a text that does not begin with three numbers joined by dots.
std::uint32_t packVersion(const std::string& text);

// A packed version as "a.b.c", for log lines.
std::string versionText(std::uint32_t packed);

// The installed version, packed; 0 when unknown.
std::uint32_t readLocalVersion(const std::string& path = kVersionFilePath);

// The version a version file's text names, packed; 0 when unknown.
std::uint32_t versionOfText(const std::string& versionFileText);

// True when `token` is nothing but three decimal numbers (at most nine
// digits each) joined by two dots: only such a token is used in a file name.
bool isPlainVersion(const std::string& token);

// The program's update check keeps the release notes and the picture of a
// newer version in the download folder as "<prefix><version>.txt" and
// "<prefix><version>.jpg".
inline const char* const kReleaseNotesPrefix = "vovevizavi";

// Whether `name` is such a notes or picture file's name.
bool isReleaseNotesName(const std::string& name);

// The update server of this build (CMake cache variable BRIVANE_UPDATE_SERVER)
// followed by "/patchlist.cfg".
std::string builtInPatchListUrl();

} // namespace Updater
