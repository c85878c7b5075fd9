/*
 * Maps command words to lists of targets and runs text lines against them. A line passed to exec
 * is cut into tokens, the first is looked up as the word, the rest become named parameters, and
 * the word's targets are called in the order they registered. The console is itself a target for
 * its two own words, so these take the same path as those of others. Messages go to the log of the
 * engine instance.
 */
#include "scene/CConsole.h"

#include "scene/CBase.h"
#include "scene/CLog.h"
#include "scene/CTokenizer.h"

#include <QVector>

namespace Vesk {

namespace {

const QString kHelp = QStringLiteral("help");
const QString kLogLevel = QStringLiteral("loglevel");

// A zero-terminated token as text.
QString tokenText(const QChar* token)
{
    int length = 0;
    while (!token[length].isNull())
        ++length;
    return QString(token, length);
}

// "-name" opens a parameter; "-3" (a dash and a digit) is a negative number
// and stays a value word.
bool opensParameter(const QString& token)
{
    // A lone "-" also opens a parameter, with an empty name. The digit must follow the dash
    // directly: "-0.5" is a value, while "-.5" opens a parameter called ".5".
    if (!token.startsWith(QLatin1Char('-')))
        return false;
    if (token.size() > 1 && token.at(1) >= QLatin1Char('0') && token.at(1) <= QLatin1Char('9'))
        return false;
    return true;
}

} // namespace

// Looks at the live map, which lets exec notice a target that was unregistered while the line was
// still being dispatched.
bool CConsole::isRegistered(const QString& command, ICmdTarget* target) const
{
    const auto it = m_commands.constFind(command);
    if (it == m_commands.cend())
        return false;
    for (const SCommandDesc& desc : *it) {
        if (desc.target == target)
            return true;
    }
    return false;
}

CConsole::CConsole(CBase* base) : CVeskElement(base)
{
    registerCommand(kHelp, SCommandDesc(this));
    registerCommand(kLogLevel, SCommandDesc(this));
}

CConsole::~CConsole()
{
    // The console's own words go first, so what remains in the map are registrations that other
    // targets left behind.
    unregisterCommand(kHelp, this);
    unregisterCommand(kLogLevel, this);
    if (!m_commands.isEmpty()) {
        log(QStringLiteral("Not Unregisted command(s):"), LML_ROUTINE);
        for (auto it = m_commands.cbegin(); it != m_commands.cend(); ++it)
            log(it.key(), LML_ROUTINE);
    }
}

void CConsole::log(const QString& text, int level)
{
    // Without an instance or its log the text is dropped silently, so the console can be used
    // before a log exists.
    CBase* base = getBase();
    if (base && base->getLog())
        base->getLog()->logMessage(text, static_cast<ELogMessageLevel>(level), 0, QString());
}

bool CConsole::registerCommand(const QString& command, const SCommandDesc& desc)
{
    if (!desc.target) {
        log(QStringLiteral("Null command target!"), LML_ROUTINE);
        return false;
    }
    auto it = m_commands.find(command);
    if (it == m_commands.end()) {
        m_commands.insert(command, QVector<SCommandDesc>{desc});
        return true;
    }
    // Logged for a second target too, which is then accepted; the loop below refuses just a repeat
    // of the same target.
    log(QStringLiteral("Command '%1' does already exist!").arg(command), LML_ROUTINE);
    for (const SCommandDesc& existing : *it) {
        if (existing.target == desc.target) {
            log(QStringLiteral("Command '%1' with same target does already exist!").arg(command), LML_ERROR);
            return false;
        }
    }
    it->append(desc);
    return true;
}

bool CConsole::unregisterCommand(const QString& command, ICmdTarget* target)
{
    if (!target) {
        log(QStringLiteral("Null command target!"), LML_ROUTINE);
        return false;
    }
    auto it = m_commands.find(command);
    if (it == m_commands.end()) {
        log(QStringLiteral("Command '%1' not found!").arg(command), LML_ROUTINE);
        return false;
    }
    for (int i = 0; i < it->size(); ++i) {
        if (it->at(i).target == target) {
            // Returning right after the removal keeps the loop off the changed list. A word whose
            // last target goes must leave the map, because exec, the prefix search and "help" take
            // a key's presence to mean that the word exists.
            it->remove(i);
            if (it->isEmpty())
                m_commands.erase(it);
            return true;
        }
    }
    log(QStringLiteral("Command '%1' is not registered for this target!").arg(command), LML_ERROR);
    return false;
}

bool CConsole::intelligentCommand(const QString& prefix, QStringList* result) const
{
    if (!result)
        return false;
    result->clear();
    for (auto it = m_commands.cbegin(); it != m_commands.cend(); ++it) {
        // An empty prefix matches every word, so it lists the whole map.
        if (it.key().startsWith(prefix))
            result->append(it.key());
    }
    return true;
}

QHash<ICmdTarget*, QVariant> CConsole::exec(const QString& line, ICmdTarget* filter, QVariant userValue)
{
    QHash<ICmdTarget*, QVariant> result;

    // The tokenizer takes a mutable, zero-terminated buffer, so it works on a copy with one extra
    // place: "help" needs five characters. The copy must outlive the tokenizer.
    QVector<QChar> buffer(line.size() + 1);
    std::copy(line.constBegin(), line.constEnd(), buffer.begin());
    buffer[line.size()] = QChar(0);
    CTokenizer tokenizer(buffer.data(), SDelimiter(QStringLiteral(" \t\n\r")));

    const QChar* first = tokenizer.nextToken();
    if (!first)
        return result;
    const QString command = tokenText(first);
    if (!m_commands.contains(command)) {
        log(QStringLiteral("Command '%1' not found!").arg(command), LML_ROUTINE);
        return result;
    }

    // Words before the first "-name" belong to no parameter and are dropped.
    QVector<SCommandParam> params;
    bool open = false;
    SCommandParam current;
    // A parameter is stored when the next one opens, and its words are joined with single spaces.
    // "move -x -3 -name my file" gives x = "-3" and name = "my file"; a "-name" with nothing after
    // it keeps an empty value.
    while (const QChar* token = tokenizer.nextToken()) {
        const QString text = tokenText(token);
        if (opensParameter(text)) {
            if (open)
                params.append(current);
            current = SCommandParam();
            current.name = text.mid(1);
            open = true;
        } else if (open) {
            if (!current.value.isEmpty())
                current.value += QLatin1Char(' ');
            current.value += text;
        }
    }
    // The last parameter has no successor to store it, so it is added here.
    if (open)
        params.append(current);

    // The number is the nesting level: 0 for an outer call, 1 for a line that a target runs from
    // its onCommand.
    log(QStringLiteral("Executing(%1) '%2'...").arg(m_depth).arg(line), LML_ROUTINE);
    ++m_depth;

    // A target may register or unregister words while it runs: walk a copy
    // of this word's registrations and skip a target that is gone meanwhile.
    const QVector<SCommandDesc> registrations = m_commands.value(command);
    // Shared by the whole walk: a target that sets it to false stops the ones after it, but its
    // own answer is still kept.
    bool continueDispatch = true;
    for (const SCommandDesc& desc : registrations) {
        if ((!filter || desc.target == filter) && isRegistered(command, desc.target)) {
            const QVariant answer = desc.target->onCommand(command, params.size(),
                                                           params.isEmpty() ? nullptr : params.constData(),
                                                           &continueDispatch, userValue);
            // Targets that answer with an invalid QVariant are left out, so an empty result may
            // mean an unknown word or simply that nobody answered.
            if (answer.isValid())
                result.insert(desc.target, answer);
            // A target stands at most once under a word, so after the filter target there is
            // nothing left to call.
            if (desc.target == filter)
                break;
        }
        if (!continueDispatch)
            break;
    }

    --m_depth;
    return result;
}

QVariant CConsole::onCommand(const QString& command, int /*paramCount*/, const SCommandParam* const /*params*/,
                             bool* /*continueDispatch*/, QVariant /*userValue*/)
{
    if (command == kHelp) {
        QString text = QStringLiteral("\r\n====== Command List =======\r\n\r\n");
        for (auto it = m_commands.cbegin(); it != m_commands.cend(); ++it)
            text += QStringLiteral("  %1\r\n").arg(it.key());
        text += QStringLiteral("  exit\r\n");
        text += QStringLiteral("\r\n===========================\r\n");
        log(text, LML_ROUTINE);
        return QVariant(true);
    }
    if (command == kLogLevel) {
        log(QStringLiteral(" loglevel has not implemented!"), LML_ROUTINE);
        return QVariant(true);
    }
    // The invalid value tells exec that this target has no answer.
    return QVariant();
}

} // namespace Vesk
