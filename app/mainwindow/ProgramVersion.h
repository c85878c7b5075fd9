#pragma once

// The program's version, one place for every window that shows it: the main
// window's title and the about box both print these three numbers as
// "v%1.%2.%3". The updater's version file is a separate record.
namespace ProgramVersion {

constexpr int kMajor = 3;
constexpr int kMinor = 0;
constexpr int kPatch = 2;

} // namespace ProgramVersion
