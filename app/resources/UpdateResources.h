#pragma once

// The updater's Qt resource tree, ":/res/update/image/" (its windows, result
// pictures and progress bar). Link the CMake target update_resources and call
// initUpdateResources() once at start. The updater's catalogues are not in the
// tree: they are "language/update_<lang>.qm" next to the Update program.
void initUpdateResources();
