#pragma once

// Command targets of the text console: objects that answer command words
// registered with an instance's CConsole.

#include "core/VeskExport.h"

#include <QString>
#include <QVariant>
#include <QVector>

namespace Vesk {

// One parameter of a command line: "-name value words".
struct VESK_EXPORT SCommandParam {
    QString name;  // the text after the dash
    QString value; // the following words joined by single blanks; empty when none
};

// Description of one parameter a target accepts; kept with a registration for
// the target's own use, the console neither reads nor fills it.
struct VESK_EXPORT SCommandParamDesc {
    QString name;
    QString description;
};

class ICmdTarget;

// One registration of a command word.
struct VESK_EXPORT SCommandDesc {
    QVector<SCommandParamDesc> params;
    ICmdTarget* target = nullptr; // not owned

    SCommandDesc() = default;
    explicit SCommandDesc(ICmdTarget* t) : target(t) {}
};

class VESK_EXPORT ICmdTarget {
public:
    virtual ~ICmdTarget();

    // Answers a valid QVariant when the command was handled, an invalid one
    // otherwise. `params` is null when `paramCount` is 0. Setting
    // *continueDispatch to false keeps later targets of the word from being called.
    virtual QVariant onCommand(const QString& command, int paramCount, const SCommandParam* const params,
                               bool* continueDispatch, QVariant userValue) = 0;
};

} // namespace Vesk
