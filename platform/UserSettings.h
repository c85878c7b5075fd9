#pragma once

#include <QSettings>
#include <QString>

#include <memory>

// The one settings store of both programs. The original keeps its values in
// the registry under "HKEY_CURRENT_USER\Software"; here they live in one INI
// file in the user's config folder ($XDG_CONFIG_HOME or ~/.config), which
// QSettings' native format picks for organisation "orvantic", application
// "vovevizavi". Groups and keys stay exactly as the windows spell them.
//
// Never build a QSettings on the registry path text: on this platform that
// would make a file of that name in the working folder.
//
// A store file (or one of the fallbacks QSettings reads with it) that is
// there but is no regular file, such as a named pipe, is neither read nor
// written: the run keeps its settings in a file of its own, gone when it
// ends, and a warning on standard error names the file and the reason. A
// folder at a fallback is no reason: QSettings passes it over.
class UserSettings
{
public:
    static constexpr const char* organisation = "orvantic";
    static constexpr const char* application = "vovevizavi";
    // The registry path the windows name ("gSettingsPath"): kept as text
    // only, for messages and logs.
    static constexpr const char* registryPath = "HKEY_CURRENT_USER\\Software";

    // A fresh settings object on the store (native format, user scope), or
    // on the run's own file while the store cannot be used.
    static std::unique_ptr<QSettings> open();
    // The file that stands for the registry key (found without reading it).
    static QString filePath();
};
