/*
 * Start-up steps that main runs one after another; a failed read or lookup comes back as an empty
 * string or false, so start-up goes on without it.
 */
#include "ProgramStartup.h"

#include "UpdateSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTranslator>

#include <cstdio>

QString gSettingsPath;

namespace ProgramStartup {

void openDebugConsole()
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    std::fputs("Vesk Console\n", stdout);
}

QString readStyleSheet(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll());
}

bool loadTranslation(QTranslator& translator, const QString& customLanguage, const QString& localeName,
                     const QString& folder)
{
    if (customLanguage == QLatin1String("brivane_en.qm"))
        return false;
    QString path = folder + customLanguage;
    // A custom name without a file, say "xx.qm" under de_DE, falls back to "brivane_de_DE" in the
    // same folder.
    if (customLanguage.isEmpty() || !QFileInfo(path).isFile())
        path = folder + QStringLiteral("brivane_") + localeName;
    return translator.load(path);
}

bool updateNoticeWanted(QSettings& settings)
{
    const QString needKey = QLatin1String(UpdateSettings::kNeedUpdate);
    const QString showKey = QLatin1String(UpdateSettings::kShowAgain);
    settings.beginGroup(QLatin1String(UpdateSettings::kGroup));
    bool wanted = false;
    // The first call stores only this key; the show-again default waits for a later call that
    // finds it.
    if (!settings.contains(needKey)) {
        settings.setValue(needKey, false);
    } else {
        if (!settings.contains(showKey))
            settings.setValue(showKey, true);
        wanted = settings.value(showKey).toBool() && settings.value(needKey).toBool();
    }
    // Reached from both branches: a group left open would prefix the caller's later keys.
    settings.endGroup();
    return wanted;
}

} // namespace ProgramStartup
