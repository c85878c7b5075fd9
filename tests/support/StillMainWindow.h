#pragma once

// A still stand-in for the main window's services (IMainWindowServices), for
// programs that drive the image view alone and want nothing recorded: the
// screens and bench_view. It keeps a zoom slider (1 to 200) that follows
// setZoomSliderValue without a zoom following, is never busy, keeps no
// rotation and ignores every other call. A test that checks calls uses
// RecordingMainWindow.h instead. Needs a QApplication (the slider is a
// widget).

#include "IMainWindowServices.h"

#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

class StillMainWindow : public IMainWindowServices {
public:
    StillMainWindow() { m_slider.setRange(1, 200); }

    // The answer of isSavingHdr(); the saving plate's screen sets it.
    bool savingHdr = false;

    QSlider* zoomSlider() const override { return const_cast<QSlider*>(&m_slider); }
    void setZoomSliderValue(double factor) override
    {
        const QSignalBlocker block(&m_slider);
        m_slider.setValue(int(std::trunc(factor * 100)));
    }
    void onSetZoomValue(int) override {}
    bool isBusy() const override { return false; }
    void startProcessing() override {}
    bool isSavingHdr() const override { return savingHdr; }
    void setModified(bool) override {}
    void updateEditState(bool) override {}
    void setUndoEnabled(bool) override {}
    void setRedoEnabled(bool) override {}
    int rotation() const override { return 0; }
    void setRotationValue(int) override {}
    void onCropConfirmed(QImage, QVector<double>) override {}

private:
    QSlider m_slider;
};
