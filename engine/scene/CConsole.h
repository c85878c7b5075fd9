#pragma once

// The text console of an engine instance: command words registered by
// ICmdTarget objects, and exec, which turns one line into a word with named
// parameters and hands it to the word's targets. Built in: "help", "loglevel".
// Used by the thread that uses its instance; no lock. exec may be re-entered
// from a target's onCommand.

#include "core/CVeskElement.h"
#include "core/VeskExport.h"
#include "scene/ICmdTarget.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace Vesk {

class CBase;

class VESK_EXPORT CConsole : public ICmdTarget, public CVeskElement {
public:
    explicit CConsole(CBase* base);
    CConsole(const CConsole&) = delete;
    CConsole& operator=(const CConsole&) = delete;
    virtual ~CConsole();

    // False (with a log line) for a null target or a second registration of
    // the same target under one word.
    bool registerCommand(const QString& command, const SCommandDesc& desc);
    bool unregisterCommand(const QString& command, ICmdTarget* target);

    // Fills `result` with the registered words that begin with `prefix`
    // (case-sensitive, sorted). False only for a null list.
    bool intelligentCommand(const QString& prefix, QStringList* result) const;

    // Runs one line; `filter` limits the call to one target (null: every
    // target of the word). Answers by target.
    QHash<ICmdTarget*, QVariant> exec(const QString& line, ICmdTarget* filter = nullptr,
                                      QVariant userValue = QVariant());

    QVariant onCommand(const QString& command, int paramCount, const SCommandParam* const params,
                       bool* continueDispatch, QVariant userValue) override;

private:
    void log(const QString& text, int level);
    bool isRegistered(const QString& command, ICmdTarget* target) const;

    QMap<QString, QVector<SCommandDesc>> m_commands;
    int m_depth = 0;
};

} // namespace Vesk
