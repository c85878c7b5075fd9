#pragma once

// A recording stand-in for the engine client, for the windows' tests: no
// engine, no scene, no workers. Every request is recorded with its arguments
// in call order; the getters answer from values the test sets; the test
// emits any answer signal itself (the client's signals are public), for
// instance `client.emitPreview(1, picture)` or `emit client.saveOK(9, true)`.
//
// Arguments are recorded as QVariants in declaration order: parameter and
// command ids as their numbers, Coalescing and ValueEffect as bools (true:
// KeepNewest, StoreOnly), a parameter
// array (`const int*`) as QVector<int> of CVxClient::ParameterCount entries,
// point, int and double lists as QVector<QPoint>, QVector<int> and
// QVector<double>. Install it as gVxClient with GlobalClient when the code
// under test reaches the client through the global pointer.

#include "CVxClient.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVector>

struct RecordedCall {
    QString name;
    QVariantList args;

    QVariant arg(int index) const { return index >= 0 && index < args.size() ? args.at(index) : QVariant(); }
};

class RecordingVxClient : public Vesk::CVxClient {
public:
    explicit RecordingVxClient(QObject* parent = nullptr)
        : CVxClient(NoEngine{}, parent)
    {
    }

    // Every request so far, oldest first.
    QVector<RecordedCall> calls;

    // Answers of the getters.
    bool importing = false;
    bool iconImporting = false;
    bool hdrIconImporting = false;
    QSize ldrCacheSize{0, 0};
    QImage sourceImage;
    // What getPreview answers (false: the request was coalesced).
    bool previewQueued = true;
    // When set, saveImage multiplies crop[0..3] by it, as the real client
    // does for a merged source (1: left as passed).
    double cropScale = 1.0;

    // The requests named `name`, oldest first.
    QVector<RecordedCall> callsOf(const QString& name) const
    {
        QVector<RecordedCall> found;
        for (const RecordedCall& call : calls)
            if (call.name == name)
                found << call;
        return found;
    }
    int count(const QString& name) const { return callsOf(name).size(); }
    // The newest request named `name` (an empty record when none).
    RecordedCall last(const QString& name) const
    {
        for (auto it = calls.crbegin(); it != calls.crend(); ++it)
            if (it->name == name)
                return *it;
        return RecordedCall();
    }
    // The names of every request, in order.
    QStringList names() const
    {
        QStringList list;
        for (const RecordedCall& call : calls)
            list << call.name;
        return list;
    }
    void clearCalls() { calls.clear(); }

    // Answers as the real client gives them.
    void emitPreview(int cmdId, const QImage& picture) { emit updatePreview(cmdId, picture); }
    void emitSmallPreview(int cmdId, const QImage& picture) { emit updateSmallPreview(cmdId, picture); }
    void emitFullImage(int cmdId, const QImage& picture) { emit updateFullImg(cmdId, picture); }
    // A finished load: isLoad true, no error.
    void emitLoaded(int cmdId, int width, int height, int orgWidth, int orgHeight, bool isTIF16 = false)
    {
        emit updateWorkingImg(cmdId, width, height, orgWidth, orgHeight, 0, QString(), isTIF16, QString(),
                              QString(), QString(), true);
    }
    // A failed load, as the client answers it.
    void emitLoadFailed(int cmdId)
    {
        emit updateWorkingImg(cmdId, 0, 0, 0, 0, -1, QString(), false, QString(), QString(), QString(), false);
        emit updateSmallPreview(cmdId, QImage());
    }

    // Requests.
    void loadImages(const QString& paths, bool alignment, bool antiGhost, Vesk::CommandId iCmdId, int colorSpace,
                    int intent, int viewWidth, int viewHeight, int reserved = 0) override
    {
        record("loadImages", {paths, alignment, antiGhost, Vesk::toInt(iCmdId), colorSpace, intent, viewWidth,
                              viewHeight, reserved});
    }
    void loadIcon(const QString& path, int width, int height, int iCmdId, int reserved = 0) override
    {
        record("loadIcon", {path, width, height, iCmdId, reserved});
    }
    void loadHDRIcon(const QString& path, int width, int height, int iCmdId, int reserved = 0) override
    {
        record("loadHDRIcon", {path, width, height, iCmdId, reserved});
    }
    bool isImporting() const override { return importing; }
    bool isIconImporting() const override { return iconImporting; }
    bool isHDRIconImporting() const override { return hdrIconImporting; }
    void cancelImport() override { record("cancelImport", {}); }
    void reset(Vesk::CommandId iCmdId, const QString& which = QString(), int reserved = 0) override
    {
        record("reset", {Vesk::toInt(iCmdId), which, reserved});
    }
    void clearImages() override { record("clearImages", {}); }
    void runToneMapping(Vesk::CommandId iCmdId) override { record("runToneMapping", {Vesk::toInt(iCmdId)}); }
    void runImageEnhance(Vesk::CommandId iCmdId) override { record("runImageEnhance", {Vesk::toInt(iCmdId)}); }
    void setAlgorithmValue(Vesk::AlgorithmParameterId pid, int value, Vesk::CommandId iCmdId,
                           Vesk::Coalescing coalesce = Vesk::Coalescing::Queue,
                           Vesk::ValueEffect effect = Vesk::ValueEffect::Run) override
    {
        record("setAlgorithmValue", {Vesk::toInt(pid), value, Vesk::toInt(iCmdId), keepsNewest(coalesce),
                                     effect == Vesk::ValueEffect::StoreOnly});
    }
    void setAlgorithmValues(Vesk::AlgorithmParameterId pid, const QVector<int>& values, Vesk::CommandId iCmdId,
                            Vesk::Coalescing coalesce = Vesk::Coalescing::Queue) override
    {
        record("setAlgorithmValues",
               {Vesk::toInt(pid), QVariant::fromValue(values), Vesk::toInt(iCmdId), keepsNewest(coalesce)});
    }
    void setAlgorithmPoints(Vesk::AlgorithmParameterId pid, const QVector<QPoint>& points, Vesk::CommandId iCmdId,
                            Vesk::Coalescing coalesce = Vesk::Coalescing::Queue) override
    {
        record("setAlgorithmPoints",
               {Vesk::toInt(pid), QVariant::fromValue(points), Vesk::toInt(iCmdId), keepsNewest(coalesce)});
    }
    void setAlgorithmDoubles(Vesk::AlgorithmParameterId pid, const QVector<double>& values, Vesk::CommandId iCmdId,
                             Vesk::Coalescing coalesce = Vesk::Coalescing::Queue) override
    {
        record("setAlgorithmDoubles",
               {Vesk::toInt(pid), QVariant::fromValue(values), Vesk::toInt(iCmdId), keepsNewest(coalesce)});
    }
    void enableAlgorithm(Vesk::AlgorithmParameterId pid, bool enable) override
    {
        record("enableAlgorithm", {Vesk::toInt(pid), enable});
    }
    void refreshAlgorithm(Vesk::AlgorithmParameterId pid, Vesk::CommandId iCmdId) override
    {
        record("refreshAlgorithm", {Vesk::toInt(pid), Vesk::toInt(iCmdId)});
    }
    void applyParameterSet(const int* values, const QVector<QPoint>& curve) override
    {
        record("applyParameterSet", {QVariant::fromValue(parameters(values)), QVariant::fromValue(curve)});
    }
    void restartPipeline(bool restartAtBlend, Vesk::CommandId iCmdId) override
    {
        record("restartPipeline", {restartAtBlend, Vesk::toInt(iCmdId)});
    }
    void resizeSmallEntities() override { record("resizeSmallEntities", {}); }
    bool getPreview(double workWidth, double workHeight, double regionX, double regionY, double regionWidth,
                    double regionHeight, int rotation, Vesk::CommandId iCmdId, Vesk::Coalescing coalesce, double zoom,
                    double previewScale) override
    {
        record("getPreview", {workWidth, workHeight, regionX, regionY, regionWidth, regionHeight, rotation,
                              Vesk::toInt(iCmdId), keepsNewest(coalesce), zoom, previewScale});
        return previewQueued || !keepsNewest(coalesce);
    }
    void applyCutRotate(Vesk::CommandId iCmdId) override { record("applyCutRotate", {Vesk::toInt(iCmdId)}); }
    void saveImage(const QString& path, const int* values, QVector<double>& crop, int colorSpace, int qualityType,
                   bool isTif16, Vesk::CommandId iCmdId, int reserved1 = 0, int reserved2 = 0,
                   int reserved3 = 0) override
    {
        record("saveImage", {path, QVariant::fromValue(parameters(values)), QVariant::fromValue(crop), colorSpace,
                             qualityType, isTif16, Vesk::toInt(iCmdId), reserved1, reserved2, reserved3});
        if (cropScale != 1.0)
            for (int i = 0; i < 4 && i < crop.size(); ++i)
                crop[i] *= cropScale;
    }
    void startBatch(const QString& job, Vesk::CommandId iCmdId) override
    {
        record("startBatch", {job, Vesk::toInt(iCmdId)});
    }
    void pauseBatch() override { record("pauseBatch", {}); }
    void stopBatch() override { record("stopBatch", {}); }
    QImage getSourceImage() override
    {
        record("getSourceImage", {});
        return sourceImage.copy();
    }
    void getLDRCacheSize(int* width, int* height) override
    {
        record("getLDRCacheSize", {});
        *width = ldrCacheSize.width();
        *height = ldrCacheSize.height();
    }
    void getCacheSize(int* width, int* height) override
    {
        record("getCacheSize", {});
        *width = ldrCacheSize.width();
        *height = ldrCacheSize.height();
    }

    // Makes a client gVxClient for its lifetime and puts the previous one back.
    class GlobalClient {
    public:
        explicit GlobalClient(Vesk::CVxClient* client)
            : m_previous(gVxClient)
        {
            gVxClient = client;
        }
        ~GlobalClient() { gVxClient = m_previous; }
        GlobalClient(const GlobalClient&) = delete;
        GlobalClient& operator=(const GlobalClient&) = delete;

    private:
        Vesk::CVxClient* m_previous;
    };

private:
    void record(const char* name, QVariantList args) { calls.append({QString::fromLatin1(name), std::move(args)}); }
    static bool keepsNewest(Vesk::Coalescing c) { return c == Vesk::Coalescing::KeepNewest; }

    static QVector<int> parameters(const int* values)
    {
        QVector<int> list;
        if (values)
            for (int i = 0; i < ParameterCount; ++i)
                list << values[i];
        return list;
    }
};
