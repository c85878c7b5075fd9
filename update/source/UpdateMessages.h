#pragma once

// The result box's words for the ends its pictures cannot tell: what is
// wrong and what the user can do about it.

#include <QString>

namespace Updater {

// The text for `resultCode` of a run in `programFolder` (journals that
// cannot be read or followed, a download folder that leads out); empty for
// the codes a picture tells (success, up to date, cancelled, failed).
QString resultMessage(int resultCode, const QString& programFolder);

} // namespace Updater
