#pragma once

// The settings group under which the program keeps its values (the updater
// and the share tokens use the same group).
inline constexpr char kProgramSettingsGroup[] = "veverudarevaro";
