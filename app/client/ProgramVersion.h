#pragma once

// The program's version: the about box shows it, and the build writes it
// into "config/version.cfg" (kept equal by app/client/CMakeLists.txt, which
// reads it from here).
#define BRIVANE_PROGRAM_VERSION "3.0.2"
