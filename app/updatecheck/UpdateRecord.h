#pragma once

#include <QByteArray>

// One waiting version as the update notice shows it.
struct UpdateRecord
{
    QByteArray version; // as recorded, e.g. "3.0.3"
    QByteArray notes;   // path of the release-notes file; empty for none
    QByteArray picture; // path of the picture; empty for none (the notice then shows its default)
};
