// The batch window over a recording engine client: the folder checks before
// a start, the group walk and the overwrite question, the worker's reports
// and the end messages, stopping and leaving during a run, dragging and
// Escape, and the folder dialog's start folder.

#include "BrivaneResources.h"
#include "CBatch.h"
#include "CBatchJobReader.h"
#include "CInformationDlg.h"
#include "CProgressBar.h"
#include "ModalDialogAnswerer.h"
#include "ModalDialogScript.h"
#include "RecordingVxClient.h"
#include "UserSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Drives a real CBatch window over a recording client, so a start shows up as a recorded
// startBatch call, and the tests play the worker by passing report text to onBatchProcessDeal. The
// fixture gives each test new in and out folders, cleared settings and its own window. A message
// box holds the call that opens it, so the helper that presses its button has to exist before that
// call. Tests of a run go through startRun first, because reports and stops are checked against a
// window that has left its idle state.
class BatchWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initBrivaneResources(); }

    // An ASSERT that fails here makes Google Test skip the test body, but TearDown still runs, so
    // it must cope with a window that was never made. The settings are cleared before the window
    // is built, so no folder stored by an earlier test can reach it.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        clearSettings();
        QDir root(m_root.path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("in")));
        ASSERT_TRUE(root.mkpath(QStringLiteral("out")));
        m_input = root.filePath(QStringLiteral("in"));
        m_output = root.filePath(QStringLiteral("out"));
        m_window = std::make_unique<CBatch>(nullptr, nullptr);
        m_window->inputLineEdit->setText(m_input);
        m_window->outputLineEdit->setText(m_output);
    }

    void TearDown() override
    {
        m_window.reset();
        clearSettings();
    }

    static void clearSettings()
    {
        auto settings = UserSettings::open();
        settings->remove(QStringLiteral("veverudarevaro"));
    }

    static void touch(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    void inputFiles(const QStringList& names)
    {
        for (const QString& name : names)
            touch(QDir(m_input).filePath(name));
    }

    // Runs `action`, answering the one modal message it opens with `button`
    // ("ok_btn", "yes_btn", "no_btn"); returns the message id (-1: none).
    template <typename Action>
    int answered(const QString& button, Action action)
    {
        // The answerer must be in place before the action runs: a modal dialog keeps the action
        // from returning until it is answered, so nothing after the call could press the button.
        ModalDialogAnswerer answerer;
        answerer.clickButton(button);
        action();
        if (!answerer.answered()) {
            // The dialog did not come: stop the helper's polling.
            return -1;
        }
        EXPECT_EQ(answerer.dialogClass(), QStringLiteral("CInformationDlg"));
        return answerer.messageId();
    }

    int startCalls() const { return m_client.callsOf(QStringLiteral("startBatch")).size(); }
    int stopCalls() const { return m_client.callsOf(QStringLiteral("stopBatch")).size(); }

    // A run started on a folder of two JPEG brackets of three, no output
    // present: no question on the way.
    void startRun()
    {
        // With the group size at its default of three these names give a, b, c and d, e, f. The
        // output folder has to be free of aAnd2More.jpg and dAnd2More.jpg; otherwise the overwrite
        // question would open with nobody to answer it.
        inputFiles({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"});
        m_window->onStartBatch();
        ASSERT_EQ(startCalls(), 1);
        ASSERT_FALSE(m_window->startBtn->isEnabled());
    }

    void expectIdle() const
    {
        EXPECT_TRUE(m_window->startBtn->isEnabled());
        EXPECT_FALSE(m_window->stopBtn->isEnabled());
        EXPECT_TRUE(m_window->closeBtn->isEnabled());
        EXPECT_TRUE(m_window->inputBrowse->isEnabled());
        EXPECT_FALSE(m_window->cancelNotice()->isVisible());
    }

    QTemporaryDir m_root;
    QString m_input;
    QString m_output;
    RecordingVxClient m_client;
    // The order of the members matters: m_global points at m_client and so comes after it, and the
    // window comes last. They are destroyed in reverse, so the client is still there while the
    // window goes.
    RecordingVxClient::GlobalClient m_global{&m_client};
    std::unique_ptr<CBatch> m_window;
};

TEST_F(BatchWindowTest, ResetGivesTheGroupModeDefaultsAndTheStoredFolders)
{
    {
        auto settings = UserSettings::open();
        settings->setValue(QStringLiteral("veverudarevaro/lastIputpath"), QStringLiteral("/photos/in"));
    }
    // Values other than the defaults, so the checks below can tell a reset from a window that was
    // merely left alone.
    m_window->comboBox->setCurrentIndex(5);
    m_window->lteBt->setChecked(true);
    m_window->saveHdrCheckBox->setChecked(true);
    m_window->resetDialog();
    EXPECT_EQ(m_window->inputLineEdit->text(), QStringLiteral("/photos/in"));
    EXPECT_EQ(m_window->outputLineEdit->text(), QString());
    EXPECT_EQ(m_window->comboBox->currentText(), QStringLiteral("3"));
    EXPECT_TRUE(m_window->ltbBt->isChecked());
    EXPECT_TRUE(m_window->setBt_1->isEnabled());
    EXPECT_FALSE(m_window->setBt_2->isEnabled());
    EXPECT_TRUE(m_window->alignBt->isChecked());
    EXPECT_TRUE(m_window->Bt_NoAntighost->isChecked());
    EXPECT_TRUE(m_window->saveJpgCheckBox->isChecked());
    EXPECT_FALSE(m_window->saveHdrCheckBox->isChecked());
    EXPECT_FALSE(m_window->stopBtn->isEnabled());
    // isHidden is used because the window was never shown: isVisible would be false here even for
    // a button that is not hidden.
    EXPECT_TRUE(m_window->pauseBtn->isHidden());
    EXPECT_EQ(m_window->label_8->text(), QStringLiteral(" 0%"));
    EXPECT_EQ(m_window->size(), QSize(625, 421));
    EXPECT_EQ(m_window->paintedProgressBar()->pos(), QPoint(18, 390));
}

TEST_F(BatchWindowTest, GroupsOfThreeSkipRunsOfMixedTypes)
{
    // The run at a breaks at c.JPG, whose suffix differs from CR2; c, d and e fit together, and f
    // is left without partners.
    inputFiles({"a.CR2", "b.CR2", "c.JPG", "d.JPG", "e.JPG", "f.JPG"});
    touch(QDir(m_output).filePath(QStringLiteral("cAnd2More.jpg")));
    // c, d, e is the only group: its output exists, so the question comes.
    EXPECT_EQ(answered(QStringLiteral("no_btn"), [&] { EXPECT_FALSE(m_window->checkInputs()); }), 9);
    EXPECT_TRUE(m_window->outputExists(3, {QStringLiteral("c.JPG")}));
    EXPECT_FALSE(m_window->outputExists(3, {QStringLiteral("a.CR2")}));
}

TEST_F(BatchWindowTest, GroupSizeOneMakesEveryFileAGroup)
{
    inputFiles({"a.CR2", "b.JPG", "notes.txt"});
    m_window->comboBox->setCurrentIndex(0);
    touch(QDir(m_output).filePath(QStringLiteral("bAnd0More.jpg")));
    EXPECT_EQ(answered(QStringLiteral("yes_btn"), [&] { EXPECT_TRUE(m_window->checkInputs()); }), 9);
    // One existing output is enough: a.CR2 has none, b.JPG has bAnd0More.jpg, and the answer is
    // true. The first argument stays 3 although the group size is one here, so it is not the size.
    EXPECT_TRUE(m_window->outputExists(3, {QStringLiteral("a.CR2"), QStringLiteral("b.JPG")}));
}

TEST_F(BatchWindowTest, AFolderWithoutAGroupIsRefusedWithMessage11)
{
    // Three files are enough for one group by number, so this is not the "too few files" case with
    // message 15; three different suffixes leave no group, and message 11 follows.
    inputFiles({"a.CR2", "b.JPG", "c.PNG"});
    EXPECT_EQ(answered(QStringLiteral("ok_btn"), [&] { m_window->onStartBatch(); }), 11);
    EXPECT_EQ(startCalls(), 0);
    expectIdle();
}

TEST_F(BatchWindowTest, OverwriteQuestionComesOnceAndNoCancelsOnlyThatStart)
{
    inputFiles({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"});
    // Only the second group's output exists, so the question also shows that the walk does not end
    // at the first group.
    touch(QDir(m_output).filePath(QStringLiteral("dAnd2More.jpg")));

    EXPECT_EQ(answered(QStringLiteral("no_btn"), [&] { m_window->onStartBatch(); }), 9);
    EXPECT_EQ(startCalls(), 0);
    expectIdle();

    // The next start asks again; Yes starts with overwriting on.
    EXPECT_EQ(answered(QStringLiteral("yes_btn"), [&] { m_window->onStartBatch(); }), 9);
    ASSERT_EQ(startCalls(), 1);
    const RecordedCall call = m_client.callsOf(QStringLiteral("startBatch")).first();
    const QString job = call.arg(0).toString();
    EXPECT_TRUE(job.contains(QStringLiteral("<overWrite>1</overWrite>"))) << job.toStdString();
    EXPECT_TRUE(job.contains(QStringLiteral("mode_type=\"3\""))) << job.toStdString();
    EXPECT_EQ(call.arg(1).toInt(), -1);
    EXPECT_FALSE(m_window->startBtn->isEnabled());
    EXPECT_TRUE(m_window->stopBtn->isEnabled());
    EXPECT_FALSE(m_window->closeBtn->isEnabled());
    EXPECT_FALSE(m_window->comboBox->isEnabled());
    EXPECT_TRUE(m_window->pauseBtn->isHidden());
}

// A question left without a button (Escape, or its own close button) answers
// No. The overwrite question so left starts nothing, and the window is idle
// as after No.
class QuestionLeft : public BatchWindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(QuestionLeft, OverwriteStartsNothing)
{
    inputFiles({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"});
    touch(QDir(m_output).filePath(QStringLiteral("aAnd2More.jpg")));
    m_window->show();
    // Two rounds, so that leaving the first question cannot count as an answer for the next start:
    // it has to be asked again, with overwriting still off.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        ModalDialogScript script;
        script.answer({QLatin1String(GetParam())});
        m_window->onStartBatch();
        EXPECT_EQ(script.messageIds(), QVector<int>{9});
        EXPECT_EQ(startCalls(), 0) << "the job started";
        EXPECT_FALSE(m_window->overwrite());
        expectIdle();
    }
}

// The exit question during a run so left: the window and the run stay.
TEST_P(QuestionLeft, ExitKeepsTheWindowAndTheRun)
{
    startRun();
    m_window->show();
    ModalDialogScript script;
    script.answer({QLatin1String(GetParam())});
    m_window->close();
    EXPECT_EQ(script.messageIds(), QVector<int>{10});
    EXPECT_TRUE(m_window->isVisible()) << "the window closed while its run goes on";
    EXPECT_EQ(stopCalls(), 0);
    EXPECT_FALSE(m_window->exitRequested());
    EXPECT_FALSE(m_window->startBtn->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Ways, QuestionLeft, ::testing::Values("", "#close"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(*info.param ? "CloseButton" : "Escape");
                         });

struct StartCheck {
    // Names the test and also picks the change made in RefuseToStart. A name that matches no
    // branch there leaves three good files in place, so the job starts, answered returns -1 and
    // the comparison with the message fails.
    const char* name;
    int message;
};

class BatchStartChecks : public BatchWindowTest, public ::testing::WithParamInterface<StartCheck> {};

TEST_P(BatchStartChecks, RefuseToStart)
{
    const StartCheck check = GetParam();
    const QString name = QString::fromLatin1(check.name);
    inputFiles({"a.jpg", "b.jpg", "c.jpg"});
    QDir root(m_root.path());
    if (name == "missing input") {
        m_window->inputLineEdit->setText(root.filePath(QStringLiteral("nowhere")));
    } else if (name == "input with a control character") {
        // A name XML cannot hold: the job text would drop the character.
        const QString folder = root.filePath(QStringLiteral("a") + QChar(0x01) + QStringLiteral("b"));
        ASSERT_TRUE(root.mkpath(folder));
        // The folder exists and holds a file, so message 16 comes from its name. One file is fewer
        // than the three needed, which also shows that the name is refused ahead of the count with
        // its message 15.
        ASSERT_TRUE(QFile::copy(QDir(m_input).filePath(QStringLiteral("a.jpg")), folder + QStringLiteral("/a.jpg")));
        m_window->inputLineEdit->setText(folder);
    } else if (name == "missing output") {
        m_window->outputLineEdit->setText(QString());
    } else if (name == "output with U+FFFE") {
        // XML 1.0 excludes U+FFFE, so the job text could not carry this name either. The folder is
        // made on disk so that message 17 cannot mean a missing folder.
        const QString folder = root.filePath(QStringLiteral("o") + QChar(0xFFFE));
        ASSERT_TRUE(root.mkpath(folder));
        m_window->outputLineEdit->setText(folder);
    } else if (name == "no format") {
        m_window->saveJpgCheckBox->setChecked(false);
    } else if (name == "same folder") {
        m_window->outputLineEdit->setText(m_input);
    } else if (name == "same folder with a slash") {
        m_window->outputLineEdit->setText(m_input + QLatin1Char('/'));
    } else if (name == "same folder through a link") {
        // The link has another name and path, so the match is found only when links are resolved.
        ASSERT_TRUE(QFile::link(m_input, root.filePath(QStringLiteral("link"))));
        m_window->outputLineEdit->setText(root.filePath(QStringLiteral("link")));
    } else if (name == "too few files") {
        // This entry asks for more than the three files present, so the message is 15, not the 11
        // of a folder whose files form no group.
        m_window->comboBox->setCurrentIndex(3);
    }
    EXPECT_EQ(answered(QStringLiteral("ok_btn"), [&] { m_window->onStartBatch(); }), check.message);
    EXPECT_EQ(startCalls(), 0);
    expectIdle();
}

INSTANTIATE_TEST_SUITE_P(Messages, BatchStartChecks,
                         ::testing::Values(StartCheck{"missing input", 16},
                                           StartCheck{"input with a control character", 16},
                                           StartCheck{"missing output", 17}, StartCheck{"output with U+FFFE", 17},
                                           StartCheck{"no format", 18}, StartCheck{"same folder", 19},
                                           StartCheck{"same folder with a slash", 19},
                                           StartCheck{"same folder through a link", 19},
                                           StartCheck{"too few files", 15}),
                         [](const ::testing::TestParamInfo<StartCheck>& info) {
                             // Google Test allows only letters, digits and underscores in these
                             // names, so "output with U+FFFE" becomes output_with_U_FFFE. The
                             // results must stay different from each other, as duplicate names are
                             // refused.
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// A "<" in a folder's name is the folder's own: the job carries both folders
// exactly, beside folders whose names differ only there.
TEST_F(BatchWindowTest, FoldersWithLessThanAndSpacesReachTheJobExactly)
{
    QDir root(m_root.path());
    const QString input = root.filePath(QStringLiteral("a<b"));
    const QString output = root.filePath(QStringLiteral("o p"));
    ASSERT_TRUE(root.mkpath(input));
    // This folder and "o<p" below are decoys: each is the other spelling of a real one, so a job
    // that swaps the sign and the space would still name an existing folder, and only the exact
    // comparison finds it.
    ASSERT_TRUE(root.mkpath(QStringLiteral("a b")));
    ASSERT_TRUE(root.mkpath(output));
    ASSERT_TRUE(root.mkpath(QStringLiteral("o<p")));
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        touch(QDir(input).filePath(QString::fromLatin1(name)));
    m_window->inputLineEdit->setText(input);
    m_window->outputLineEdit->setText(output);
    m_window->onStartBatch();
    ASSERT_EQ(startCalls(), 1);
    // The job text is read back with the job reader instead of searched, because "<" has to be
    // escaped in XML and the raw text would not hold the path as typed.
    Vesk::CBatchJobReader reader;
    Vesk::BatchJobState job;
    ASSERT_TRUE(reader.parseJob(m_client.callsOf(QStringLiteral("startBatch")).first().arg(0).toString(), job));
    EXPECT_EQ(job.inputFolder, input);
    EXPECT_EQ(job.outputFolder, output);
}

struct ReportCase {
    const char* name;
    // Comma separated numbers. In the rows that change the display the percentage is the first
    // plus one over the second: "1,5,0,0,2" shows (1 + 1) / 5 = 40. A 1 in the fourth place marks
    // a stopped run, and the fifth is weighed against the second when the last group is reported.
    // "1,5,0" is too short and changes nothing.
    const char* report;
    int percent;  // shown afterwards
    int message;  // -1: none
    bool idle;    // the run is over
};

class BatchReports : public BatchWindowTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(BatchReports, ShowProgressAndEndTheRun)
{
    const ReportCase c = GetParam();
    // The run has two groups while most reports speak of five: what is shown follows the report
    // alone, not the folder.
    startRun();
    const QString button = QStringLiteral("ok_btn");
    const int message = answered(button, [&] { m_window->onBatchProcessDeal(QString::fromLatin1(c.report), 0); });
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(m_window->label_8->text(), QStringLiteral(" %1%").arg(c.percent));
    EXPECT_EQ(m_window->paintedProgressBar()->fillWidth(),
              static_cast<int>(c.percent * m_window->paintedProgressBar()->pixelsPerPercent()));
    if (c.idle)
        expectIdle();
    else
        EXPECT_FALSE(m_window->startBtn->isEnabled());
}

// AllDone and LastReportedFewerDone differ in the last number only: 5 of 5 gives message 8, 3 of 5
// gives 13, both at (4 + 1) / 5 = 100 percent. A total of 0 cannot be divided by, so the display
// stays at 0: with the stop mark the run ends with message 11, without it the run goes on.
INSTANTIATE_TEST_SUITE_P(
    Worker, BatchReports,
    ::testing::Values(ReportCase{"AllDone", "4,5,0,0,5", 100, 8, true},
                      ReportCase{"LastReportedFewerDone", "4,5,0,0,3", 100, 13, true},
                      ReportCase{"Stopped", "2,5,0,1,2", 60, 13, true},
                      ReportCase{"Ordinary", "1,5,0,0,2", 40, -1, false},
                      ReportCase{"NothingFound", "0,0,0,1,0", 0, 11, true},
                      ReportCase{"TooFewFields", "1,5,0", 0, -1, false},
                      ReportCase{"NoTotalNotStopped", "3,0,0,0,0", 0, -1, false}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

TEST_F(BatchWindowTest, AStoppedReportFillsTheStandardBar)
{
    startRun();
    EXPECT_EQ(answered(QStringLiteral("ok_btn"), [&] { m_window->onBatchProcessDeal(QStringLiteral("2,5,0,1,2"), 0); }),
              13);
    // The standard bar and the painted one part here: a stopped run fills the standard bar to 100,
    // while the label keeps the (2 + 1) / 5 = 60 of the last report.
    EXPECT_EQ(m_window->progressBar->value(), 100);
    EXPECT_EQ(m_window->label_8->text(), QStringLiteral(" 60%"));
}

TEST_F(BatchWindowTest, APendingStopFreezesTheDisplayAndTheNextReportsUpdateIt)
{
    startRun();
    m_window->onBatchProcessDeal(QStringLiteral("0,5,0,0,1"), 0);
    EXPECT_EQ(m_window->label_8->text(), QStringLiteral(" 20%"));
    m_window->onStopBatch();
    EXPECT_EQ(stopCalls(), 1);
    EXPECT_TRUE(m_window->cancelNotice()->isVisible());
    EXPECT_EQ(m_window->cancelNotice()->messageId(), 14);
    EXPECT_FALSE(m_window->stopBtn->isEnabled());

    // On its own this report would show 40. It is the first after the stop request, so the display
    // stays at 20 and the report serves to take the notice away.
    m_window->onBatchProcessDeal(QStringLiteral("1,5,0,0,2"), 0);
    EXPECT_EQ(m_window->label_8->text(), QStringLiteral(" 20%"));
    EXPECT_EQ(m_window->progressBar->value(), 20);
    EXPECT_FALSE(m_window->cancelNotice()->isVisible());

    // The hold covers one report: this one gives (2 + 1) / 5 = 60 and is shown. Its fourth number
    // is 0, so it does not end the run.
    m_window->onBatchProcessDeal(QStringLiteral("2,5,0,0,3"), 0);
    EXPECT_EQ(m_window->label_8->text(), QStringLiteral(" 60%"));
}

TEST_F(BatchWindowTest, StopIsIgnoredWithoutARun)
{
    m_window->onStopBatch();
    EXPECT_EQ(stopCalls(), 0);
    EXPECT_FALSE(m_window->cancelNotice()->isVisible());
}

TEST_F(BatchWindowTest, LeavingDuringARunStopsAndTheStoppedReportCloses)
{
    startRun();
    m_window->show();
    m_window->onStopBatch();
    m_window->cancelNotice()->hide(); // a modeless notice would stay modeless under exec()
    // Yes does not close at once: the run still has to end, so the window stays and remembers the
    // request.
    EXPECT_EQ(answered(QStringLiteral("yes_btn"), [&] { m_window->close(); }), 10);
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(m_window->exitRequested());
    // One stop from onStopBatch and one more from the Yes: leaving sends its own even when a stop
    // is already pending.
    EXPECT_EQ(stopCalls(), 2);

    // An ordinary report: the run goes on, so the question comes again.
    m_window->cancelNotice()->hide();
    // No at this point does not take the request back: the stopped report further down still
    // closes the window.
    EXPECT_EQ(answered(QStringLiteral("no_btn"), [&] { m_window->onBatchProcessDeal(QStringLiteral("1,5,0,0,2"), 0); }),
              10);
    EXPECT_TRUE(m_window->isVisible());

    // The stopped report: message 13, then the window closes.
    EXPECT_EQ(answered(QStringLiteral("ok_btn"), [&] { m_window->onBatchProcessDeal(QStringLiteral("2,5,0,1,2"), 0); }),
              13);
    EXPECT_FALSE(m_window->isVisible());

    // The next opening clears the exit request.
    m_window->resetDialog();
    EXPECT_FALSE(m_window->exitRequested());
}

TEST_F(BatchWindowTest, NoToTheExitQuestionKeepsTheWindowAndTheRun)
{
    startRun();
    m_window->show();
    EXPECT_EQ(answered(QStringLiteral("no_btn"), [&] { m_window->close(); }), 10);
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(stopCalls(), 0);
    EXPECT_FALSE(m_window->exitRequested());
}

TEST_F(BatchWindowTest, OnlyTheTopThirtyPixelsDrag)
{
    m_window->show();
    m_window->move(100, 100);
    const QPoint start = m_window->pos();
    // Rows 0 to 29 are the drag area, so y = 30 is the first row outside it and y = 29, used
    // below, the last row inside.
    QTest::mousePress(m_window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 30));
    // A move event names no button of its own; the held left button goes in the value after it.
    QMouseEvent moveFar(QEvent::MouseMove, QPointF(250, 80), QPointF(m_window->mapToGlobal(QPoint(250, 80))),
                        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &moveFar);
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(250, 80));
    EXPECT_EQ(m_window->pos(), start);

    QTest::mousePress(m_window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 29));
    // The target is worked out before anything moves. In window coordinates it is (240, 54), well
    // below the drag area, so the place of the press decides whether a drag runs, not the later
    // positions.
    const QPoint global = m_window->mapToGlobal(QPoint(200, 29)) + QPoint(40, 25);
    QMouseEvent move(QEvent::MouseMove, QPointF(m_window->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &move);
    QTest::mouseRelease(m_window.get(), Qt::LeftButton);
    EXPECT_EQ(m_window->pos(), start + QPoint(40, 25));
}

TEST_F(BatchWindowTest, EscapeNeverCloses)
{
    m_window->show();
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    EXPECT_TRUE(m_window->isVisible());
    startRun();
    // Escape during a run must not even ask the exit question: no answerer is set up here, so a
    // message would hold the test.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    EXPECT_TRUE(m_window->isVisible());
}

// The folder dialog's start folder, read from the dialog and cancelled.
QString browseStartFolder(CBatch& window)
{
    QString folder;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the reject, so no later tick can act on the dialog again. The folder is
        // read first, while the dialog is sure to be there.
        poll.stop();
        folder = dialog->directory().absolutePath();
        dialog->reject();
    });
    poll.start();
    window.onOpenIputBrowse();
    return folder;
}

TEST_F(BatchWindowTest, TheFolderDialogStartsBesideTheLastInputOnlyAfterAFileWasOpened)
{
    QDir root(m_root.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("Photos/Set 1")));
    {
        auto settings = UserSettings::open();
        settings->setValue(QStringLiteral("veverudarevaro/lastIputpath"), root.filePath(QStringLiteral("Photos/Set 1")));
    }
    QDir::root().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(browseStartFolder(*m_window),
              QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).absolutePath());
    {
        auto settings = UserSettings::open();
        // Being present is what counts for this key: the dialog opens in neither /some nor
        // Photos/Set 1 but in Photos, the parent of the stored input folder.
        settings->setValue(QStringLiteral("veverudarevaro/lastopenpath"), QStringLiteral("/some/file.jpg"));
    }
    EXPECT_EQ(browseStartFolder(*m_window), root.filePath(QStringLiteral("Photos")));
    // Cancelling changed nothing.
    EXPECT_EQ(m_window->inputLineEdit->text(), m_input);
}

} // namespace

namespace {

// Pictures of the window's states for a look by eye, written only when
// BATCH_WINDOW_GRABS names a folder.
// Only the checked operator's Settings button can be pressed; the others
// must look it: a disabled button's picture differs from an enabled one's.
TEST_F(BatchWindowTest, SettingsButtonsOfUncheckedOperatorsLookDisabled)
{
    m_window->show();
    QApplication::processEvents();
    ASSERT_TRUE(m_window->ltbBt->isChecked());
    ASSERT_TRUE(m_window->setBt_1->isEnabled());
    ASSERT_FALSE(m_window->setBt_2->isEnabled());
    const QImage enabled = m_window->setBt_1->grab().toImage();
    const QImage disabled = m_window->setBt_2->grab().toImage();
    ASSERT_EQ(enabled.size(), disabled.size());
    EXPECT_NE(enabled, disabled);
    // Choosing another operator moves the enabled look with it.
    m_window->lteBt->setChecked(true);
    QApplication::processEvents();
    // Exact pixels are compared across two buttons, so both must have the same size, text and
    // style for this to hold.
    EXPECT_EQ(m_window->setBt_2->grab().toImage(), enabled);
    EXPECT_EQ(m_window->setBt_1->grab().toImage(), disabled);
}

TEST_F(BatchWindowTest, Pictures)
{
    const QString folder = qEnvironmentVariable("BATCH_WINDOW_GRABS");
    if (folder.isEmpty())
        GTEST_SKIP() << "BATCH_WINDOW_GRABS not set";
    m_window->show();
    m_window->grab().save(folder + QStringLiteral("/batch_idle.png"));
    startRun();
    // The report gives (0 + 1) / 2 = 50 percent, so the picture shows a run half way.
    m_window->onBatchProcessDeal(QStringLiteral("0,2,0,0,1"), 0);
    m_window->grab().save(folder + QStringLiteral("/batch_running.png"));
    m_window->onStopBatch();
    m_window->grab().save(folder + QStringLiteral("/batch_stopping.png"));
    m_window->cancelNotice()->grab().save(folder + QStringLiteral("/batch_notice.png"));
    m_window->cancelNotice()->hide();
}

} // namespace
