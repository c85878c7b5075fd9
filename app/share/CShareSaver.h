#pragma once

#include <QString>

// What the sharing window needs of the main window: saving the current
// picture, with every adjustment, to a file. The answer comes as the engine
// client's saveOK(cmdId, success).
class CShareSaver {
public:
    virtual ~CShareSaver() = default;
    virtual void startSave(const QString& path, int cmdId) = 0;
};
