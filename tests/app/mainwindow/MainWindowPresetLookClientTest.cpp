// A preset that goes beyond the shown sliders, through a real engine client:
// a photo is opened, a preset setting exposure, shadows, detail and the
// automatic enhancement is loaded, and both what the screen shows and the
// JPEG file saved from it must look like a fresh render of those values
// from the photo itself.
#include "AdjustmentParameters.h"
#include "CAlgorithmWidget.h"
#include "CParameterSettingLog.h"
#include "CSaveThread.h"
#include "ModalDialogScript.h"
#include "PictureDifference.h"
#include "PresetFile.h"
#include "RealClientWindow.h"
#include "ScriptedFileDialogs.h"

#include "SaveController.h"
#include "scene/CImageEntity.h"
#include "scene/CObjectManager.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

using Vesk::AlgorithmParameterId;
using Vesk::toInt;

const QString kKart = QStringLiteral(BRIVANE_TEST_DATA_DIR "/kart_green_400x266.jpg");

class PresetLookOverClient : public RealClientWindowTest
{
protected:
    void SetUp() override
    {
        RealClientWindowTest::SetUp();
        ASSERT_TRUE(presetDir.isValid());
        PresetFile::setLocationForTests(presetDir.filePath(QStringLiteral("parameterValues.xml")));
    }
    void TearDown() override
    {
        RealClientWindowTest::TearDown();
        PresetFile::setLocationForTests(QString());
    }

    // The opened photo rendered afresh, with nothing of the screen's state,
    // by a save worker of its own, written without loss.
    QImage freshRender(const Vesk::CSaveThread::ParameterValues& values, const QPolygon& curve)
    {
        const QString file = path(QStringLiteral("fresh.png"));
        Vesk::CObjectManager* objects = client().getObjectManager();
        auto* source = dynamic_cast<Vesk::CImageEntity*>(objects->findObject(QStringLiteral("SourceImageEntity"), 0));
        Vesk::CSaveThread worker;
        QSignalSpy done(&worker, qOverload<int, QString, int>(&Vesk::CSaveThread::finished));
        worker.initEngine(file, kKart, source, nullptr, values, {0, 0, 0, 0, 0}, 0, 2, false,
                          toInt(Vesk::CommandId::Save), false, false, false, curve);
        worker.start();
        if (!done.wait(120000) || done.first().at(0).toInt() < 0)
            return QImage();
        worker.wait();
        return QImage(file);
    }

    QTemporaryDir presetDir;
    ScriptedFileDialogs dialogs;
    ModalDialogScript script;
};

TEST_F(PresetLookOverClient, ScreenAndSavedJpegMatchAFreshRenderOfThePreset)
{
    ASSERT_TRUE(showWindow());
    window().openFile(kKart);
    ASSERT_TRUE(waitFor(QStringLiteral("updatePreview"), -1));
    ASSERT_TRUE(waitUntil([&] { return window().actSave->isEnabled() && !window().isBusy(); }));
    ASSERT_TRUE(waitForShown(QSize(400, 266)));
    CAlgorithmWidget* panel = window().algorithmWidget();

    // The look: the panel's values with exposure, shadows, detail and the
    // automatic enhancement changed, none of them on a shown slider.
    CAlgorithmWidget::ParameterValues look{};
    QVector<QPoint> curve;
    panel->currentParameterValues(look, curve);
    look[size_t(toInt(AlgorithmParameterId::Exposure))] = 25;
    look[size_t(toInt(AlgorithmParameterId::Shadows))] = 40;
    look[size_t(toInt(AlgorithmParameterId::DetailAmount))] = 60;
    look[size_t(toInt(AlgorithmParameterId::EnhanceStrength))] = 70;
    look[size_t(toInt(AlgorithmParameterId::EnhanceAmount))] = 50;
    PresetFile file;
    ASSERT_EQ(file.save(QStringLiteral("Look"), look, curve, false), PresetFile::Status::Ok);
    PresetFile::Preset preset;
    ASSERT_EQ(file.load(QStringLiteral("Look"), &preset), PresetFile::Status::Ok);

    const QImage before = view()->image();
    panel->reloadPresetList();
    emit panel->parameterSettingLog()->comboBox->textActivated(QStringLiteral("Look"));
    ASSERT_TRUE(waitUntil([&] { return view()->image() != before && !window().isBusy(); }));
    ASSERT_TRUE(waitUntilIdle());
    const QImage screen = view()->image();
    ASSERT_EQ(screen.size(), QSize(400, 266));

    dialogs.saves << path(QStringLiteral("look.jpg"));
    dialogs.saveFilters << SaveController::saveFileFilter().split(QStringLiteral(";;")).value(0);
    script.answer({QStringLiteral("ok_btn")});
    ASSERT_TRUE(window().onsaveFileAs());
    ASSERT_TRUE(waitUntil([&] { return !script.seen().isEmpty(); }));
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_EQ(script.messageIds(), QVector<int>{1});
    const QImage saved(path(QStringLiteral("look.jpg")));
    ASSERT_FALSE(saved.isNull());

    Vesk::CSaveThread::ParameterValues values{};
    std::copy(preset.values.begin(), preset.values.end(), values.begin());
    const QImage fresh = freshRender(values, QPolygon(preset.curve));
    ASSERT_FALSE(fresh.isNull());
    // The whole look is there: it is far from the photo as opened.
    EXPECT_GT(meanDifference(fresh, before), 4.0);

    // Mean difference per sample at the screen's size: under one level
    // (the file's JPEG coding stays well within that at the high quality).
    const QImage freshOnScreen = fresh.scaled(screen.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double screenDifference = meanDifference(screen, freshOnScreen);
    EXPECT_LT(screenDifference, 1.0);
    const QImage savedOnScreen = saved.scaled(screen.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double fileDifference = meanDifference(savedOnScreen, freshOnScreen);
    EXPECT_LT(fileDifference, 1.0);
    RecordProperty("screenDifference", QString::number(screenDifference, 'f', 3).toStdString());
    RecordProperty("fileDifference", QString::number(fileDifference, 'f', 3).toStdString());
}

} // namespace
