#pragma once

// The program's Qt resource tree, ":/res/brivane/": pictures
// ("res/brivane/Images/..."), the style sheet
// ("res/brivane/StyleSheets/brivane.qss") and the translations
// ("res/brivane/Translations/brivane_<lang>.qm"). Link the CMake target
// brivane_resources and call initBrivaneResources() once before the first
// picture is loaded (program start-up step 9; GUI tests in their set-up).
void initBrivaneResources();
