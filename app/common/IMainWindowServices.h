#pragma once

// What the image view, the crop dialog and the adjustment panel use of the
// main window. CMainWindow implements it; these three hold only this
// pointer, so their tests can stand a recording fake in its place
// (tests/support/RecordingMainWindow.h). GUI thread only.
//
// Busy state: startProcessing() locks the window's controls, disables the
// adjustment panel, starts the view's processing animation and sets the busy
// flag; the window leaves that state itself when the engine's answer comes.

#include <QImage>
#include <QVector>

class QSlider;

class IMainWindowServices {
public:
    virtual ~IMainWindowServices() = default;

    // The status-bar zoom slider: its value is the zoom in percent, held
    // within 1 to 200. The view's wheel moves it; its valueChanged(int)
    // reaches onSetZoomValue, which zooms the view.
    virtual QSlider* zoomSlider() const = 0;
    // Puts the slider at trunc(factor × 100) without a zoom following.
    virtual void setZoomSliderValue(double factor) = 0;
    // The slider's handler: fit while the fit action runs, else the view's
    // setZoom(value / 100, 1).
    virtual void onSetZoomValue(int value) = 0;

    // Set from startProcessing() until the answer of the request arrives.
    virtual bool isBusy() const = 0;
    virtual void startProcessing() = 0;
    // True while the current save writes a Radiance .hdr file.
    virtual bool isSavingHdr() const = 0;

    // The unsaved-changes flag and the window's modified mark.
    virtual void setModified(bool modified) = 0;
    // The modified mark from the panel's isModified(); the compare actions.
    virtual void updateEditState(bool edited) = 0;
    // The Undo (Redo) action and status-bar button together.
    virtual void setUndoEnabled(bool enable) = 0;
    virtual void setRedoEnabled(bool enable) = 0;

    // The window's current rotation in degrees (0, 90, 180, 270); undo and
    // redo of a rotation set it without turning anything.
    virtual int rotation() const = 0;
    virtual void setRotationValue(int degrees) = 0;

    // The crop dialog's confirmed crop, called before its exec() returns:
    // a picture that is not null marks the window modified and hands the
    // record (box x, y, width, height, angle, picture width, height) to the
    // view's applyCrop.
    virtual void onCropConfirmed(QImage image, QVector<double> record) = 0;
};
