#pragma once

// The pieces of the program's start-up (main, app/program/main.cpp) that can
// be used and tested on their own: the settings path, the debug console, the
// style sheet, the translation lookup and the update-notice decision.

#include <QString>

class QApplication;
class QSettings;
class QTranslator;

// The settings file every window and the updater read and write
// (UserSettings::filePath(), standing for the registry key
// "HKEY_CURRENT_USER\Software"); set by main before any window exists.
extern QString gSettingsPath;

namespace ProgramStartup {

// Standard output and error unbuffered, then "Vesk Console" on standard
// output: the engine's console echo goes there, and CCommandThread reads
// commands from standard input.
void openDebugConsole();

// The style sheet ":/res/brivane/StyleSheets/brivane.qss" as Latin-1 text;
// empty when it cannot be read.
QString readStyleSheet(const QString& path = QStringLiteral(":/res/brivane/StyleSheets/brivane.qss"));

// The translation lookup. `customLanguage` is preferences/customLanguage,
// `localeName` the system locale's name ("de_DE"), `folder` the catalogue
// folder with its trailing slash. Returns false, loading nothing, for
// "brivane_en.qm" (the built-in English); otherwise loads `folder` +
// customLanguage when that file exists, else `folder` + "brivane_" +
// localeName with QTranslator's standard lookup (".qm" added, the name
// shortened at "_"), and returns whether something was loaded.
bool loadTranslation(QTranslator& translator, const QString& customLanguage, const QString& localeName,
                     const QString& folder = QStringLiteral(":/res/brivane/Translations/"));

// The update-notice decision on the settings group "veverudarevaro" of
// `settings`: a missing bNeedUpdate32 is written false (no notice); else a
// missing updateDlgShowAgain is written true, and the notice is wanted when
// both are true.
bool updateNoticeWanted(QSettings& settings);

} // namespace ProgramStartup
