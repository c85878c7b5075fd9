/*
 * Keeps two on/off values of the update notice in the settings store; the setters share one helper
 * that opens the store anew on each call.
 */
#include "UpdateSettings.h"

#include "UserSettings.h"

namespace UpdateSettings {

namespace {

void write(const char* key, bool value, bool onlyWhenMissing)
{
    const auto settings = UserSettings::open();
    settings->beginGroup(QString::fromLatin1(kGroup));
    // With onlyWhenMissing set, a value already stored stays, even false.
    if (!onlyWhenMissing || !settings->contains(QString::fromLatin1(key)))
        settings->setValue(QString::fromLatin1(key), value);
    settings->endGroup();
    settings->sync();
}

} // namespace

void setNeedUpdate(bool value) { write(kNeedUpdate, value, false); }
void setShowAgain(bool value) { write(kShowAgain, value, false); }
void ensureShowAgain() { write(kShowAgain, true, true); }

} // namespace UpdateSettings
