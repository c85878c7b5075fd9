#pragma once

// The desktop's default application for a MIME type, looked up the way
// freedesktop.org desktops do: the associations in "mimeapps.list" (the
// desktop-specific "<desktop>-mimeapps.list" first) in the standard
// configuration and data folders, the desktop entry ("<id>.desktop" in an
// "applications" data folder) and its Exec line split by the desktop-entry
// quoting rules. The result is a program and its arguments, meant for
// QProcess::startDetached: no shell ever reads them, so a file name with
// blanks, quotes or '$' stays one argument.
//
// Stateless; every function may be called from any thread.

#include <QString>
#include <QStringList>

namespace Platform {

class DesktopApplication {
public:
    // Where the lookup searches, most important first.
    struct Places {
        QStringList configDirs; // $XDG_CONFIG_HOME, then $XDG_CONFIG_DIRS
        QStringList dataDirs;   // $XDG_DATA_HOME, then $XDG_DATA_DIRS
        QStringList desktops;   // $XDG_CURRENT_DESKTOP, lower-cased

        // From the environment, with the XDG base-directory defaults for
        // unset or empty variables.
        static Places fromEnvironment();
    };

    struct Command {
        QString program;
        QStringList arguments;
        bool isValid() const { return !program.isEmpty(); }
    };

    // The path of the desktop entry of the default application for
    // `mimeType`: the first installed entry that a [Default Applications]
    // list names, in the files' order; else the first of the [Added
    // Associations] that no [Removed Associations] takes back. Empty when
    // none is installed.
    static QString defaultEntry(const QString& mimeType, const Places& places);

    // The Exec value of an entry's [Desktop Entry] group with the string
    // escapes (\s \n \t \r \\) undone; empty when the file is unreadable,
    // holds no Exec, or is Hidden.
    static QString execValue(const QString& desktopEntryPath);

    // Splits an Exec value into words: blanks separate, a double-quoted
    // part is one word in which \" \` \$ and \\ stand for the character.
    // False for an unterminated quote.
    static bool splitExec(const QString& exec, QStringList* words);

    // Puts `file` in place of the first %f or %F (its file URL for %u or
    // %U), always inside one word; %% becomes '%'; every other field code is
    // dropped, and a word that held nothing but dropped codes goes with
    // it. When no word asks for a file, the file is added as the last word.
    static QStringList expandFieldCodes(const QStringList& words, const QString& file);

    // All of the above: the command that opens `file` with the default
    // application for `mimeType`; invalid when there is none.
    static Command commandFor(const QString& mimeType, const QString& file, const Places& places);
};

} // namespace Platform
