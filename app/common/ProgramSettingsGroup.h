#pragma once

#include <QLatin1String>
#include <QString>

// The settings group under which the program keeps its values (the updater
// and the share tokens use the same group).
inline constexpr char kProgramSettingsGroup[] = "veverudarevaro";

// `name` in that group, as a key of the store opened at its root.
inline QString programSettingsKey(const char* name)
{
    return QLatin1String(kProgramSettingsGroup) + QLatin1Char('/') + QLatin1String(name);
}
