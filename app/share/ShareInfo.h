#pragma once

#include <QString>

// The eight texts a service page supplies for one upload, in the order the
// page hands them over. A field that the page does not use is empty.
struct ShareInfo {
    QString Description;
    QString AlbumID;
    QString AlbumName;
    QString Title;
    QString Tags;
    QString IsPublic;
    QString IsFamily;
    QString IsFriend;
};
