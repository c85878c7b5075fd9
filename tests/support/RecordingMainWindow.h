#pragma once

// A recording stand-in for the main window's services (IMainWindowServices),
// for the tests of the image view, the crop dialog and the adjustment panel:
// no window, no client. Every call is recorded with its arguments in call
// order (the same RecordedCall as RecordingVxClient). It keeps a real zoom
// slider (1 to 200, at 100) whose valueChanged(int) reaches onSetZoomValue
// as in the window, a busy flag that startProcessing sets, a rotation and
// the saving-HDR answer. Hooks let a test route calls onward, for instance
// `fake.zoomHandler = [&](int v) { view.setZoom(v / 100.0, 1); };` or
// `fake.cropHandler = [&](QImage, QVector<double> r) { view.applyCrop(r); };`.
// Needs a QApplication (the slider is a widget).

#include "IMainWindowServices.h"
#include "RecordingVxClient.h"

#include <QObject>
#include <QSlider>

#include <cmath>
#include <functional>
#include <memory>

class RecordingMainWindow : public IMainWindowServices {
public:
    RecordingMainWindow()
        : m_slider(new QSlider(Qt::Horizontal))
    {
        m_slider->setRange(1, 200);
        m_slider->setValue(100);
        connectSlider();
    }

    QVector<RecordedCall> calls;

    // State the answers come from; tests set them freely.
    bool busy = false;
    bool savingHdr = false;
    int rotationValue = 0;
    bool modified = false;
    bool undoEnabled = false;
    bool redoEnabled = false;

    // Optional onward routes (none: only recorded).
    std::function<void(int)> zoomHandler;
    std::function<void(QImage, QVector<double>)> cropHandler;
    std::function<void()> processingHandler;

    QVector<RecordedCall> callsOf(const QString& name) const
    {
        QVector<RecordedCall> found;
        for (const RecordedCall& call : calls)
            if (call.name == name)
                found << call;
        return found;
    }
    int count(const QString& name) const { return callsOf(name).size(); }
    RecordedCall last(const QString& name) const
    {
        for (auto it = calls.crbegin(); it != calls.crend(); ++it)
            if (it->name == name)
                return *it;
        return RecordedCall();
    }
    QStringList names() const
    {
        QStringList list;
        for (const RecordedCall& call : calls)
            list << call.name;
        return list;
    }
    void clearCalls() { calls.clear(); }

    QSlider* zoomSlider() const override { return m_slider.get(); }
    void setZoomSliderValue(double factor) override
    {
        record("setZoomSliderValue", {factor});
        // As the window: the slider moves without a zoom following.
        QObject::disconnect(m_connection);
        m_slider->setValue(int(std::trunc(factor * 100)));
        connectSlider();
    }
    void onSetZoomValue(int value) override
    {
        record("onSetZoomValue", {value});
        if (zoomHandler)
            zoomHandler(value);
    }
    bool isBusy() const override { return busy; }
    void startProcessing() override
    {
        record("startProcessing", {});
        busy = true;
        if (processingHandler)
            processingHandler();
    }
    bool isSavingHdr() const override { return savingHdr; }
    void setModified(bool m) override
    {
        record("setModified", {m});
        modified = m;
    }
    void updateEditState(bool edited) override { record("updateEditState", {edited}); }
    void setUndoEnabled(bool enable) override
    {
        record("setUndoEnabled", {enable});
        undoEnabled = enable;
    }
    void setRedoEnabled(bool enable) override
    {
        record("setRedoEnabled", {enable});
        redoEnabled = enable;
    }
    int rotation() const override { return rotationValue; }
    void setRotationValue(int degrees) override
    {
        record("setRotationValue", {degrees});
        rotationValue = degrees;
    }
    void onCropConfirmed(QImage image, QVector<double> record_) override
    {
        record("onCropConfirmed", {image, QVariant::fromValue(record_)});
        if (cropHandler)
            cropHandler(image, record_);
    }

private:
    void record(const char* name, QVariantList args) { calls.append(RecordedCall{QString::fromLatin1(name), args}); }
    void connectSlider()
    {
        m_connection = QObject::connect(m_slider.get(), &QSlider::valueChanged,
                                        [this](int value) { onSetZoomValue(value); });
    }

    std::unique_ptr<QSlider> m_slider;
    QMetaObject::Connection m_connection;
};
