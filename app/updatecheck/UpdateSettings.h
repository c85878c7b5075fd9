#pragma once

// The update values of the settings store, group "veverudarevaro":
// bNeedUpdate32 (newer versions wait) and updateDlgShowAgain (the start-up
// notice may be shown).
namespace UpdateSettings {

inline const char* const kGroup = "veverudarevaro";
inline const char* const kNeedUpdate = "bNeedUpdate32";
inline const char* const kShowAgain = "updateDlgShowAgain";

void setNeedUpdate(bool value);
void setShowAgain(bool value);
// Writes updateDlgShowAgain = true when it does not exist yet.
void ensureShowAgain();

} // namespace UpdateSettings
