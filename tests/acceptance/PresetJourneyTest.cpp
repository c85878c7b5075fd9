// Presets across a restart, as a photographer uses them: a look made with
// three sliders is saved under a name typed into the presets panel, the
// sliders are moved elsewhere, and picking the name brings the look back.
// Then the program is quit and started again in the same settings and data
// folders: the preset is still listed and still loads.
#include "AcceptanceFixture.h"
#include "CAlgorithmWidget.h"
#include "CParameterSettingLog.h"
#include "CVxClient.h"
#include "PictureDifference.h"
#include "PresetFile.h"
#include "scene/CObjectManager.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include <memory>

namespace {

const QString kPresetName = QStringLiteral("Evening_glow");

// The look: brightness, contrast, saturation.
struct Look {
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
};

// The program's main window and engine client, built as main builds them
// and torn down as its exit does, so that one test can quit the program and
// start it again. The fixture's own client gives way to it; the working,
// settings and data folders stay the fixture's.
class PresetJourney : public AcceptanceTest
{
protected:
    void SetUp() override
    {
        AcceptanceTest::SetUp();
        if (HasFatalFailure())
            return;
        destroyClient();
        // The data folder is this test program's own: a presets file left by
        // an earlier run would turn the first save into an overwrite.
        QFile::remove(PresetFile::location());
    }

    void TearDown() override
    {
        endProgram();
        AcceptanceTest::TearDown();
    }

    // Start-up: the client, reset, then the main window over its engine,
    // over the whole screen, exposed and idle.
    [[nodiscard]] bool startProgramRun()
    {
        m_client = std::make_unique<Vesk::CVxClient>();
        gVxClient = m_client.get();
        bool reset = false;
        const QMetaObject::Connection resetAnswer = QObject::connect(
            m_client.get(), &Vesk::CVxClient::resetOK, m_client.get(), [&reset](int id) { reset = reset || id == -1; });
        m_client->reset(Vesk::CommandId::Load, QString());
        const bool answered = waitUntil([&] { return reset; });
        QObject::disconnect(resetAnswer);
        if (!answered)
            return false;
        m_window = std::make_unique<CMainWindow>(m_client->getBase());
        m_window->setApplication(qApp);
        m_window->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return false;
        return waitUntil([&] { return !m_window->isBusy(); });
    }

    // The user quits with Exit and leaves the changes unsaved; then the
    // program's own tear-down: window, scene flag, client.
    [[nodiscard]] bool quitProgramRun()
    {
        script.clear();
        script.answer({QStringLiteral("btn_No")});
        if (!programTrigger("actExit"))
            return false;
        const bool closed = waitUntil([&] { return !m_window->isVisible(); }, 30000);
        endProgram();
        return closed;
    }

    void endProgram()
    {
        m_window.reset();
        if (m_client) {
            if (Vesk::CObjectManager* objects = m_client->getObjectManager())
                objects->setSceneModified(false);
            gVxClient = nullptr;
            m_client.reset();
        }
    }

    CMainWindow& program() { return *m_window; }
    CAlgorithmWidget* panel() { return m_window->algorithmWidget(); }
    CParameterSettingLog* presets() { return panel()->parameterSettingLog(); }

    bool programTrigger(const char* name)
    {
        auto* action = m_window->findChild<QAction*>(QString::fromLatin1(name));
        if (!action || !action->isEnabled())
            return false;
        action->trigger();
        return true;
    }

    [[nodiscard]] bool waitForProgramPicture()
    {
        return waitUntil([&] {
            auto* save = m_window->findChild<QAction*>(QStringLiteral("actSave"));
            return !m_window->isBusy() && !m_window->renderView()->image().isNull() && save && save->isEnabled();
        });
    }
    // Until the panel is free again after the engine answered.
    [[nodiscard]] bool waitForPanel()
    {
        return waitUntil([&] { return !m_window->isBusy() && presets()->saveBtn->isEnabled(); });
    }

    [[nodiscard]] bool openPicture(const QString& file)
    {
        dialogs.files << file;
        return programTrigger("actOpenFile") && waitForProgramPicture() && waitForPanel();
    }

    Look look()
    {
        return {panel()->horizontalSlider_8->value(), panel()->horizontalSlider_9->value(),
                panel()->horizontalSlider_10->value()};
    }
    // Each slider dragged, each move rendered before the next.
    [[nodiscard]] bool makeLook(const Look& look)
    {
        const std::pair<QSlider*, int> moves[] = {{panel()->horizontalSlider_8, look.brightness},
                                                  {panel()->horizontalSlider_9, look.contrast},
                                                  {panel()->horizontalSlider_10, look.saturation}};
        for (const auto& [slider, value] : moves) {
            const QImage before = shown();
            if (!dragSlider(slider, value) || !waitUntil([&] { return shown() != before; }, 30000)
                || !waitForPanel())
                return false;
        }
        return true;
    }

    // The name typed over the name field's text, then Save; the message of
    // success answered with OK.
    [[nodiscard]] bool savePreset(const QString& name)
    {
        QLineEdit* field = presets()->comboBox->lineEdit();
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, name);
        if (presets()->comboBox->currentText() != name)
            return false;
        script.clear();
        script.answer({QStringLiteral("ok_btn")});
        if (!click(presets()->saveBtn))
            return false;
        return waitUntil([&] { return script.seen().size() == 1; }, 30000)
               && script.messageIds() == QVector<int>{22} && script.seen().first().buttonFound;
    }

    // The name picked from the presets list with the mouse.
    [[nodiscard]] bool pickPreset(const QString& name)
    {
        QComboBox* list = presets()->comboBox;
        const int index = list->findText(name);
        if (index < 0)
            return false;
        list->showPopup();
        QAbstractItemView* popup = list->view();
        if (!QTest::qWaitForWindowExposed(popup->window()))
            return false;
        // The list ignores a release that comes as quickly after it opened as
        // a double click would.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        shotOf(QStringLiteral("list-open"));
        const QRect item = popup->visualRect(list->model()->index(index, list->modelColumn()));
        const QImage before = shown();
        QTest::mouseClick(popup->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
        // The whole set goes to the engine; its picture follows.
        return waitUntil([&] { return !popup->isVisible(); }, 10000)
               && waitUntil([&] { return shown() != before; }, 30000);
    }

    // The fixture's shot() for this program's window.
    void shotOf(const QString& name)
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString folder = QStringLiteral(BRIVANE_BIN_DIR "/../acceptance-shots/%1/%2")
                                   .arg(QString::fromLatin1(info->test_suite_name()),
                                        QString::fromLatin1(info->name()));
        QDir().mkpath(folder);
        QCoreApplication::processEvents();
        const QString prefix = folder + QLatin1Char('/') + QString::number(++m_shots).rightJustified(2, '0') + '-' + name;
        m_window->grab().save(prefix + QStringLiteral(".png"));
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(prefix + QStringLiteral("-screen.png"));
    }

    QImage shown() { return m_window->renderView()->image(); }

private:
    std::unique_ptr<Vesk::CVxClient> m_client;
    std::unique_ptr<CMainWindow> m_window;
    int m_shots = 0;
};

bool operator==(const Look& a, const Look& b)
{
    return a.brightness == b.brightness && a.contrast == b.contrast && a.saturation == b.saturation;
}
std::ostream& operator<<(std::ostream& out, const Look& l)
{
    return out << "{" << l.brightness << ", " << l.contrast << ", " << l.saturation << "}";
}

TEST_F(PresetJourney, SavedLookComesBackAfterChangesAndAfterARestart)
{
    const QString picture = copyTestData(QStringLiteral("nikon_d100_400x266.jpg"));
    const Look evening{35, 25, 40};
    const Look other{-45, -30, -50};

    // First run: the look, saved as a preset.
    ASSERT_TRUE(startProgramRun());
    ASSERT_TRUE(openPicture(picture));
    const QImage plain = shown();
    ASSERT_TRUE(makeLook(evening));
    ASSERT_EQ(look(), evening);
    const QImage withLook = shown();
    ASSERT_GT(meanDifference(withLook, plain), 4.0);
    shotOf(QStringLiteral("look-made"));
    ASSERT_TRUE(savePreset(kPresetName));
    EXPECT_TRUE(presets()->presetNamesList().contains(kPresetName));
    EXPECT_TRUE(PresetFile().contains(kPresetName));
    shotOf(QStringLiteral("preset-saved"));

    // Other values, then the preset picked: sliders and picture come back.
    ASSERT_TRUE(makeLook(other));
    ASSERT_EQ(look(), other);
    const QImage withOther = shown();
    ASSERT_GT(meanDifference(withOther, withLook), 4.0);
    shotOf(QStringLiteral("values-changed"));
    ASSERT_TRUE(pickPreset(kPresetName));
    ASSERT_TRUE(waitForPanel());
    EXPECT_EQ(look(), evening);
    EXPECT_LT(meanDifference(shown(), withLook), 1.5);
    EXPECT_TRUE(program().isModifiedFlag());
    shotOf(QStringLiteral("preset-loaded"));

    // Quit, leaving the changes unsaved, and start again.
    ASSERT_TRUE(quitProgramRun());
    EXPECT_EQ(script.classes().value(0), QStringLiteral("CIsSave"));
    ASSERT_TRUE(startProgramRun());
    ASSERT_TRUE(openPicture(picture));
    EXPECT_EQ(look(), Look{});
    EXPECT_LT(meanDifference(shown(), plain), 1.5);
    EXPECT_TRUE(presets()->presetNamesList().contains(kPresetName));
    EXPECT_GE(presets()->comboBox->findText(kPresetName), 0);
    shotOf(QStringLiteral("restarted"));
    ASSERT_TRUE(pickPreset(kPresetName));
    ASSERT_TRUE(waitForPanel());
    EXPECT_EQ(look(), evening);
    EXPECT_LT(meanDifference(shown(), withLook), 1.5);
    shotOf(QStringLiteral("preset-loaded-after-restart"));
}

} // namespace
