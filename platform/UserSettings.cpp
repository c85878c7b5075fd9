#include "UserSettings.h"

std::unique_ptr<QSettings> UserSettings::open()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromLatin1(organisation),
                                       QString::fromLatin1(application));
}

QString UserSettings::filePath()
{
    return open()->fileName();
}
