#pragma once

// The program's version, in one place: the main window's title and the
// about box print these three numbers as "v%1.%2.%3", and the build writes
// them into "config/version.cfg" (app/instance/CMakeLists.txt reads them from
// here).
namespace ProgramVersion {

constexpr int kMajor = 3;
constexpr int kMinor = 0;
constexpr int kPatch = 2;

} // namespace ProgramVersion
