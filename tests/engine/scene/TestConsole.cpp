/*
 * Checks how a command line is cut into tokens and how the console turns it into calls on the
 * targets registered for its first word. The tokenizer runs over a table of lines; the console
 * tests each get a fresh instance, register targets that record their calls, and run lines through
 * exec. They then compare what the targets received, the answers exec returns by target, and the
 * lines in the log. Targets are locals whose addresses the console holds, so a registration has to
 * be taken back, or its console destroyed, before the target goes out of scope.
 */
#include "SceneTestSupport.h"

#include "scene/CBase.h"
#include "scene/CConsole.h"
#include "scene/CLog.h"
#include "scene/CTokenizer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace Vesk;

namespace {

// Keeps the word of each call in `commands`, while the last* fields hold only the latest call. A
// test sets `answer` and `stopDispatch` beforehand to choose what the target returns and whether
// the targets after it are called.
class RecordingTarget : public ICmdTarget {
public:
    explicit RecordingTarget(QVariant a = QVariant(1)) : answer(a) {}

    QVariant onCommand(const QString& command, int paramCount, const SCommandParam* const params,
                       bool* continueDispatch, QVariant userValue) override
    {
        commands << command;
        // The parameters are copied, so that a test can look at them after exec has returned.
        lastParams = params ? QVector<SCommandParam>(params, params + paramCount) : QVector<SCommandParam>();
        // A null pointer and an empty array both leave lastParams empty; this flag tells them
        // apart.
        lastParamsWereNull = params == nullptr;
        lastCount = paramCount;
        lastUserValue = userValue;
        // Written only to stop the dispatch; otherwise the caller's value is left as it came.
        if (stopDispatch)
            *continueDispatch = false;
        return answer;
    }

    QVariant answer;
    bool stopDispatch = false;
    QStringList commands;
    QVector<SCommandParam> lastParams;
    bool lastParamsWereNull = false;
    // -1 means not called yet, as 0 is a real count for a line without parameters.
    int lastCount = -1;
    QVariant lastUserValue;
};

class Console : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = Vesk_CreateBase(dir.filePath(QStringLiteral("console.cfg")), {}, QString());
        ASSERT_NE(base, nullptr);
        // The lines of the creation come before the listener is attached, so a test starts with
        // none of them in `log`.
        base->getLog()->enableDefaultOutput(false);
        base->getLog()->addListener(&log);
        console = base->getConsole();
    }
    void TearDown() override
    {
        // `log` is a member of the fixture, so it is taken off before the release and the instance
        // keeps no address of it.
        base->getLog()->removeListener(&log);
        Vesk_ReleaseBase(base);
    }

    QTemporaryDir dir;
    CBase* base = nullptr;
    CConsole* console = nullptr;
    LogRecorder log;
};

// Runs the tokenizer to its end and returns copies of the tokens. A null pointer ends the loop; an
// empty token, as from "", is a pointer to a zero character and adds an empty string.
QStringList tokenize(const QString& line, const QString& delimiters = QStringLiteral(" \t\n\r"))
{
    // The tokenizer works inside the buffer it is given, so it gets a writable copy of the line,
    // closed by a zero character.
    std::vector<QChar> buffer(line.constBegin(), line.constEnd());
    buffer.push_back(QChar(0));
    CTokenizer tokenizer(buffer.data(), SDelimiter(delimiters));
    QStringList tokens;
    while (const QChar* token = tokenizer.nextToken()) {
        int n = 0;
        while (!token[n].isNull())
            ++n;
        tokens << QString(token, n);
    }
    return tokens;
}

// `name` becomes part of the test's name, so it has to be unique in the table and made of letters,
// digits and underscores.
struct TokenCase {
    const char* name;
    const char* line;
    std::vector<const char*> tokens;
};

class Tokenizer : public ::testing::TestWithParam<TokenCase> {};

TEST_P(Tokenizer, SplitsInPlace)
{
    const TokenCase& c = GetParam();
    QStringList expected;
    for (const char* t : c.tokens)
        expected << QString::fromUtf8(t);
    EXPECT_EQ(tokenize(QString::fromUtf8(c.line)), expected);
}

// A quote counts only at the start of a token: x"y stays one word, while "ab"cd gives ab and then
// cd, because the closing quote ends the token even without a blank. An opening quote that is
// never closed takes the rest of the line, blanks included.
const TokenCase kTokenCases[] = {
    {"empty_line", "", {}},
    {"delimiters_only", " \t\r\n ", {}},
    {"plain_words", "  one\ttwo\r\nthree ", {"one", "two", "three"}},
    {"quoted_words_keep_blanks", "a \"p q\" b", {"a", "p q", "b"}},
    {"empty_quotes_give_empty_token", "a \"\" b", {"a", "", "b"}},
    {"text_after_closing_quote_is_next_token", "\"ab\"cd", {"ab", "cd"}},
    {"quote_inside_word_is_ordinary", "x\"y z", {"x\"y", "z"}},
    {"unclosed_quote_runs_to_end", "a \"b c", {"a", "b c"}},
    {"lone_dash", "-", {"-"}},
};

INSTANTIATE_TEST_SUITE_P(Table, Tokenizer, ::testing::ValuesIn(kTokenCases),
                         [](const ::testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

TEST(TokenizerBuffer, NullBufferGivesNoToken)
{
    CTokenizer tokenizer(nullptr, SDelimiter(QStringLiteral(" ")));
    EXPECT_EQ(tokenizer.nextToken(), nullptr);
    // Asked again after the end, it must still answer null.
    EXPECT_EQ(tokenizer.nextToken(), nullptr);
}

TEST_F(Console, ParametersCollectValueWordsAndNegativeNumbers)
{
    RecordingTarget target;
    ASSERT_TRUE(console->registerCommand(QStringLiteral("w"), SCommandDesc(&target)));

    // The words a and b stand before the first name and are dropped. -x takes "1 2", joined by one
    // blank; -y is followed directly by another name, so its value is empty. -3 is a dash with a
    // digit, so it counts as a value and -z gets "-3 p q", without the quotes.
    const auto result = console->exec(QStringLiteral("w a b -x 1 2 -y -z -3 \"p q\""), nullptr, QVariant(7));

    ASSERT_EQ(target.commands, QStringList{QStringLiteral("w")});
    ASSERT_EQ(target.lastCount, 3);
    EXPECT_EQ(target.lastParams[0].name, QStringLiteral("x"));
    EXPECT_EQ(target.lastParams[0].value, QStringLiteral("1 2"));
    EXPECT_EQ(target.lastParams[1].name, QStringLiteral("y"));
    EXPECT_EQ(target.lastParams[1].value, QString());
    EXPECT_EQ(target.lastParams[2].name, QStringLiteral("z"));
    EXPECT_EQ(target.lastParams[2].value, QStringLiteral("-3 p q"));
    EXPECT_EQ(target.lastUserValue, QVariant(7));
    // The result maps each target to its answer; 1 is what RecordingTarget returns unless told
    // otherwise.
    EXPECT_EQ(result.value(&target), QVariant(1));
    // The log shows the line as it was typed, with its quotes, although the tokenizer cuts up its
    // buffer.
    EXPECT_TRUE(log.contains(QStringLiteral("Executing(0) 'w a b -x 1 2 -y -z -3 \"p q\"'...")));
    console->unregisterCommand(QStringLiteral("w"), &target);
}

TEST_F(Console, LoneDashAndRepeatedNamesAndNoParameters)
{
    RecordingTarget target;
    console->registerCommand(QStringLiteral("w"), SCommandDesc(&target));

    // A dash alone opens a parameter with an empty name, which still takes the value v. The
    // repeated n is not merged: two entries in the order of the line, so the count is 3.
    console->exec(QStringLiteral("w - v -n 1 -n 2"));
    ASSERT_EQ(target.lastCount, 3);
    EXPECT_EQ(target.lastParams[0].name, QString());
    EXPECT_EQ(target.lastParams[0].value, QStringLiteral("v"));
    EXPECT_EQ(target.lastParams[1].name, QStringLiteral("n"));
    EXPECT_EQ(target.lastParams[2].value, QStringLiteral("2"));

    // Words without any name before them make no parameters: the target is called with a count of
    // 0 and a null pointer.
    console->exec(QStringLiteral("w just words"));
    EXPECT_EQ(target.lastCount, 0);
    EXPECT_TRUE(target.lastParamsWereNull);
    console->unregisterCommand(QStringLiteral("w"), &target);
}

TEST_F(Console, HelpListsWordsSortedThenExit)
{
    RecordingTarget target;
    console->registerCommand(QStringLiteral("Zoom"), SCommandDesc(&target));
    console->registerCommand(QStringLiteral("apply"), SCommandDesc(&target));
    log.messages.clear();

    const auto result = console->exec(QStringLiteral("help"));

    EXPECT_EQ(result.size(), 1);
    // The console itself is the target of its built-in words, so their answer is found under its
    // own address.
    EXPECT_EQ(result.value(console), QVariant(true));
    // The whole list is one message, compared in full, so a new built-in word changes this text.
    // The order goes by character code, which puts the capital Z before a; exit stands last,
    // outside that order.
    const QString expected = QStringLiteral("\r\n====== Command List =======\r\n\r\n"
                                            "  Zoom\r\n  apply\r\n  help\r\n  loglevel\r\n  exit\r\n"
                                            "\r\n===========================\r\n");
    EXPECT_TRUE(log.contains(expected)) << log.texts().join(QLatin1Char('|')).toStdString();
    console->unregisterCommand(QStringLiteral("Zoom"), &target);
    console->unregisterCommand(QStringLiteral("apply"), &target);
}

TEST_F(Console, LogLevelAnswersTrueForTheConsole)
{
    const auto result = console->exec(QStringLiteral("loglevel -level 3"));
    EXPECT_EQ(result.size(), 1);
    EXPECT_EQ(result.value(console), QVariant(true));
    EXPECT_TRUE(log.contains(QStringLiteral(" loglevel has not implemented!")));
}

TEST_F(Console, UnknownWordAndEmptyLines)
{
    // With no target to call, the result is empty and the log names the word.
    EXPECT_TRUE(console->exec(QStringLiteral("frobnicate -x 1")).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Command 'frobnicate' not found!")));
    log.messages.clear();
    // A line without any token ends before anything is logged, not even an "Executing" line.
    EXPECT_TRUE(console->exec(QString()).isEmpty());
    EXPECT_TRUE(console->exec(QStringLiteral(" \t\r\n")).isEmpty());
    EXPECT_TRUE(log.messages.isEmpty());
}

TEST_F(Console, PrefixCompletion)
{
    RecordingTarget target;
    console->registerCommand(QStringLiteral("hello"), SCommandDesc(&target));
    QStringList words;
    ASSERT_TRUE(console->intelligentCommand(QStringLiteral("he"), &words));
    // Both words start with "he" and come in sorted order: "hell" before "help".
    EXPECT_EQ(words, (QStringList{QStringLiteral("hello"), QStringLiteral("help")}));
    // Finding nothing is still a success, and the list passed in loses the words of the call
    // before.
    ASSERT_TRUE(console->intelligentCommand(QStringLiteral("He"), &words)); // case-sensitive
    EXPECT_TRUE(words.isEmpty());

    // Unregistering the last target of a word removes the word.
    ASSERT_TRUE(console->unregisterCommand(QStringLiteral("hello"), &target));
    // An empty prefix matches the registered words. exit is not among them, although help lists
    // it.
    ASSERT_TRUE(console->intelligentCommand(QString(), &words));
    EXPECT_EQ(words, (QStringList{QStringLiteral("help"), QStringLiteral("loglevel")}));
    // Without a list to fill, the call reports false.
    EXPECT_FALSE(console->intelligentCommand(QStringLiteral("he"), nullptr));
}

TEST_F(Console, TargetsAreCalledInOrderUntilOneStopsTheDispatch)
{
    RecordingTarget first(QVariant(QStringLiteral("one"))), second(QVariant(QStringLiteral("two")));
    ASSERT_TRUE(console->registerCommand(QStringLiteral("w"), SCommandDesc(&first)));
    ASSERT_TRUE(console->registerCommand(QStringLiteral("w"), SCommandDesc(&second)));
    // A second target for a word is accepted, but the log still mentions that the word exists.
    // Compare RegistrationErrors, where the same target is refused.
    EXPECT_TRUE(log.contains(QStringLiteral("Command 'w' does already exist!")));

    auto result = console->exec(QStringLiteral("w"));
    EXPECT_EQ(result.value(&first), QVariant(QStringLiteral("one")));
    EXPECT_EQ(result.value(&second), QVariant(QStringLiteral("two")));

    first.stopDispatch = true;
    result = console->exec(QStringLiteral("w"));
    // The first target has now run in both rounds, the second only in the one before the stop. The
    // result still holds the answer of the target that stopped the dispatch.
    EXPECT_EQ(first.commands.size(), 2);
    EXPECT_EQ(second.commands.size(), 1);
    EXPECT_EQ(result.size(), 1);

    // An invalid answer is not recorded.
    first.stopDispatch = false;
    // The target is still called; only its entry in the result is left out, so a missing entry
    // does not prove that a target was skipped.
    first.answer = QVariant();
    result = console->exec(QStringLiteral("w"));
    EXPECT_FALSE(result.contains(&first));
    EXPECT_TRUE(result.contains(&second));

    console->unregisterCommand(QStringLiteral("w"), &first);
    console->unregisterCommand(QStringLiteral("w"), &second);
}

TEST_F(Console, FilterLimitsTheCallToOneTarget)
{
    RecordingTarget first, second, stranger;
    console->registerCommand(QStringLiteral("w"), SCommandDesc(&first));
    console->registerCommand(QStringLiteral("w"), SCommandDesc(&second));

    // Only the target given as filter is called, although `first` was registered earlier.
    auto result = console->exec(QStringLiteral("w"), &second);
    EXPECT_TRUE(first.commands.isEmpty());
    EXPECT_EQ(second.commands.size(), 1);
    EXPECT_EQ(result.keys(), QList<ICmdTarget*>{&second});

    log.messages.clear();
    // `stranger` is not registered for the word, so nobody is called and the result is empty. The
    // line is still logged as executing, because the word itself is known.
    result = console->exec(QStringLiteral("w -a"), &stranger);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_TRUE(stranger.commands.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Executing(0) 'w -a'...")));

    console->unregisterCommand(QStringLiteral("w"), &first);
    console->unregisterCommand(QStringLiteral("w"), &second);
}

TEST_F(Console, RegistrationErrors)
{
    RecordingTarget target, other;
    EXPECT_FALSE(console->registerCommand(QStringLiteral("w"), SCommandDesc(nullptr)));
    EXPECT_TRUE(log.contains(QStringLiteral("Null command target!")));
    ASSERT_TRUE(console->registerCommand(QStringLiteral("w"), SCommandDesc(&target)));
    // The same pair of word and target may be registered only once; otherwise one line would call
    // the target twice.
    EXPECT_FALSE(console->registerCommand(QStringLiteral("w"), SCommandDesc(&target)));
    EXPECT_TRUE(log.contains(QStringLiteral("Command 'w' with same target does already exist!")));

    EXPECT_FALSE(console->unregisterCommand(QStringLiteral("nothing"), &target));
    EXPECT_TRUE(log.contains(QStringLiteral("Command 'nothing' not found!")));
    // The word exists but not with this target, so the registration of `target` has to stay as it
    // is, which the successful call further down confirms.
    EXPECT_FALSE(console->unregisterCommand(QStringLiteral("w"), &other));
    EXPECT_FALSE(console->unregisterCommand(QStringLiteral("w"), nullptr));
    EXPECT_TRUE(console->unregisterCommand(QStringLiteral("w"), &target));
    // The word went with its last target, so taking it off again fails.
    EXPECT_FALSE(console->unregisterCommand(QStringLiteral("w"), &target));
}

// A target whose command unregisters another target of the same word: the
// one taken off is not called any more in that round.
class UnregisteringTarget : public RecordingTarget {
public:
    // Takes the victim off before recording its own call, that is, while the console is still
    // working through the targets of this word. A console that walked a list fixed at the start
    // would go on to call the victim. Both pointers have to be set before the first exec.
    QVariant onCommand(const QString& command, int n, const SCommandParam* const params, bool* cont,
                       QVariant user) override
    {
        console->unregisterCommand(command, victim);
        return RecordingTarget::onCommand(command, n, params, cont, user);
    }
    CConsole* console = nullptr;
    ICmdTarget* victim = nullptr;
};

TEST_F(Console, TargetRemovedDuringDispatchIsNotCalled)
{
    UnregisteringTarget first;
    RecordingTarget second;
    first.console = console;
    first.victim = &second;
    console->registerCommand(QStringLiteral("w"), SCommandDesc(&first));
    console->registerCommand(QStringLiteral("w"), SCommandDesc(&second));
    console->exec(QStringLiteral("w"));
    EXPECT_EQ(first.commands.size(), 1);
    EXPECT_TRUE(second.commands.isEmpty());
    // Only the first is left to take off; the second lost its registration during the dispatch.
    console->unregisterCommand(QStringLiteral("w"), &first);
}

// Nested exec from inside a target shows the depth in the "Executing" line.
class NestingTarget : public RecordingTarget {
public:
    QVariant onCommand(const QString& command, int n, const SCommandParam* const params, bool* cont,
                       QVariant user) override
    {
        // The same object serves both words, so without this check the inner call would start
        // another one without end.
        if (command == QStringLiteral("outer"))
            console->exec(QStringLiteral("inner"));
        return RecordingTarget::onCommand(command, n, params, cont, user);
    }
    CConsole* console = nullptr;
};

TEST_F(Console, NestedExecShowsDepth)
{
    NestingTarget target;
    target.console = console;
    console->registerCommand(QStringLiteral("outer"), SCommandDesc(&target));
    console->registerCommand(QStringLiteral("inner"), SCommandDesc(&target));
    console->exec(QStringLiteral("outer"));
    EXPECT_TRUE(log.contains(QStringLiteral("Executing(0) 'outer'...")));
    EXPECT_TRUE(log.contains(QStringLiteral("Executing(1) 'inner'...")));
    // Run on its own, inner is back at depth 0, so the depth was lowered again after the nested
    // call. The count is 1 because the earlier call was logged with depth 1.
    console->exec(QStringLiteral("inner"));
    EXPECT_EQ(log.texts().count(QStringLiteral("Executing(0) 'inner'...")), 1);
    console->unregisterCommand(QStringLiteral("outer"), &target);
    console->unregisterCommand(QStringLiteral("inner"), &target);
}

TEST(ConsoleLifetime, LeftoverRegistrationsAreReportedAtDestruction)
{
    QTemporaryDir dir;
    CBase* base = Vesk_CreateBase(dir.filePath(QStringLiteral("c.cfg")), {}, QString());
    base->getLog()->enableDefaultOutput(false);
    LogRecorder log;
    base->getLog()->addListener(&log);
    RecordingTarget target;
    base->getConsole()->registerCommand(QStringLiteral("forgotten"), SCommandDesc(&target));
    {
        // A second console on the same instance, ended by the block while the listener is still
        // attached, so that its report can be recorded. The target outlives it.
        CConsole second(base);
        second.registerCommand(QStringLiteral("kept"), SCommandDesc(&target));
    }
    EXPECT_TRUE(log.contains(QStringLiteral("Not Unregisted command(s):")));
    // The word is a message of its own after the heading, since contains() compares whole
    // messages.
    EXPECT_TRUE(log.contains(QStringLiteral("kept")));
    // The instance's own console still holds this registration and is not under test here, so it
    // is cleared before the release.
    base->getConsole()->unregisterCommand(QStringLiteral("forgotten"), &target);
    base->getLog()->removeListener(&log);
    Vesk_ReleaseBase(base);
}

} // namespace
