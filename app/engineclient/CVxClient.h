#pragma once

// The program's one facade over the engine. It owns the client engine
// instance ("client.cfg" and the scene it names, whose image entities hold
// the loaded source, the tone-mapped cache and the results), keeps the
// tone-mapping and enhancement values itself, starts and owns every worker
// thread, and turns the workers' answers into the signals below. Windows
// reach the engine only through its requests and signals.
//
// Threads: every request, every slot and the destructor run in the GUI
// thread; workers answer through queued connections. An answer is matched to
// the worker that sent it by the connection (each worker has its own serial),
// never by the sender's address, which a newer worker may reuse.
//
// One worker of each one-shot kind works on the client's entities at a time:
// a tone-mapping or enhancement request made while one runs waits as the
// pending request (the newest wins, the values are read when it starts), and
// the running worker's answer is then dropped. loadImages, clearImages,
// reset and the destructor first stop (an import is cancelled) and wait for
// the workers on the client's entities and drop pending requests; a save
// worker is waited for and still answers.
//
// The GUI thread never waits for an engine to be built or released, nor for
// the pixel work of an answer: the import and post-process workers build
// their engines in their own threads, the ones that reset and clearImages
// replace end in the background (the destructor waits for them), the
// tone-mapping worker derives the small pictures before it answers. Nor does
// it wait for the replaced workers' last commands: clearImages empties the
// entities in a clearing thread (EntityClearing), which takes their locks
// once those commands are over and frees the full-size pictures; the new
// post-process workers and the new source import wait for that clearing
// before they touch an entity, so a new load never meets a picture of the
// previous one. A request that reads or changes the pictures in the GUI
// thread waits for a clearing still running (none does in the program's
// flows, which make no such request between a load and its answer).
//
// Coalescible adjustments (coalesce true) of one GUI turn are kept, the
// newest per parameter, and posted together when the event loop comes back;
// any other request to the post-process workers first posts what is kept.
//
// Pictures handed out are deep copies, taken under the entity's lock. The
// GUI thread never holds an entity lock while it posts to or waits for a
// worker.
//
// Requests are virtual so that the windows' tests can stand a recording fake
// in (tests/support/RecordingVxClient), built with the protected
// constructor: no engine, no workers.

#include "AdjustmentParameters.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVector>

#include <memory>

namespace Vesk {

class CBase;
class CObjectManager;

class CVxClient : public QObject {
    Q_OBJECT

public:
    // Entries of a parameter array (ParameterValues), indexed by
    // AlgorithmParameterId.
    enum { ParameterCount = 42 };

    // Creates the client engine instance from "client.cfg", loads its scene
    // and starts the two post-process workers. The kept values are unset
    // until reset() (the program calls reset(-1) right after).
    explicit CVxClient(QObject* parent = nullptr);
    // Stops and waits for every worker, then releases the engine.
    ~CVxClient() override;

    // The next tone-mapping answer is the first one for a newly loaded
    // source: it records getSourceImage()'s picture and may report isTIF16.
    // The main window sets it whenever it starts a new load.
    bool firstToneMapPending = true;

    // The client engine instance and its scene (null in the recording fake).
    virtual CBase* getBase() const;
    virtual CObjectManager* getObjectManager() const;

    // Sources and thumbnails. The trailing int arguments are not read.
    virtual void loadImages(const QString& paths, bool alignment, bool antiGhost, CommandId iCmdId, int colorSpace,
                            int intent, int viewWidth, int viewHeight, int reserved = 0);
    // Thumbnails carry a number of the caller's own choosing, not a command id.
    virtual void loadIcon(const QString& path, int width, int height, int iCmdId, int reserved = 0);
    virtual void loadHDRIcon(const QString& path, int width, int height, int iCmdId, int reserved = 0);
    virtual bool isImporting() const;
    virtual bool isIconImporting() const;
    virtual bool isHDRIconImporting() const;
    virtual void cancelImport();

    // Restores the kept values (0, 58, 45, 42, 0, 58, 0, -1), replaces the
    // post-process workers; "" answers resetOK, "all" re-runs the picture.
    virtual void reset(CommandId iCmdId, const QString& which = QString(), int reserved = 0);
    virtual void clearImages();
    virtual void runToneMapping(CommandId iCmdId);
    virtual void runImageEnhance(CommandId iCmdId);

    // Adjustments, routed by the parameter catalogue: the tone-mapping values
    // and the enhancement strength are kept here and start their workers,
    // every other id goes to the post-process workers (cut and rotate to the
    // full-size one only). A value with ValueEffect::StoreOnly (the
    // enhancement amount before its picture exists) re-runs nothing.
    virtual void setAlgorithmValue(AlgorithmParameterId pid, int value, CommandId iCmdId,
                                   Coalescing coalesce = Coalescing::Queue, ValueEffect effect = ValueEffect::Run);
    virtual void setAlgorithmValues(AlgorithmParameterId pid, const QVector<int>& values, CommandId iCmdId,
                                    Coalescing coalesce = Coalescing::Queue);
    virtual void setAlgorithmPoints(AlgorithmParameterId pid, const QVector<QPoint>& points, CommandId iCmdId,
                                    Coalescing coalesce = Coalescing::Queue);
    virtual void setAlgorithmDoubles(AlgorithmParameterId pid, const QVector<double>& values, CommandId iCmdId,
                                     Coalescing coalesce = Coalescing::Queue);
    virtual void enableAlgorithm(AlgorithmParameterId pid, bool enable);
    virtual void refreshAlgorithm(AlgorithmParameterId pid, CommandId iCmdId);
    // `values`: ParameterCount entries indexed by parameter id; `curve`: the
    // tone-curve points followed by the curve widget's size. Every parameter
    // of the set reaches its node; a set that blends the enhancement in with
    // a strength that has no picture yet runs the enhancement first. Answered
    // with CommandId::Release.
    virtual void applyParameterSet(const int* values, const QVector<QPoint>& curve);
    virtual void restartPipeline(bool restartAtBlend, CommandId iCmdId);
    virtual void resizeSmallEntities();

    // The full-size worker renders the region (working-picture pixels) at
    // the display size. False when the request went to the busy worker's
    // latest-request slot (only with coalesce), true when it was queued.
    virtual bool getPreview(double workWidth, double workHeight, double regionX, double regionY, double regionWidth,
                            double regionHeight, int rotation, CommandId iCmdId, Coalescing coalesce, double zoom,
                            double previewScale);
    virtual void applyCutRotate(CommandId iCmdId);

    // Saves the current picture at full size. `values`: ParameterCount
    // entries (33 holds the rotation in degrees). `crop` is rescaled in
    // place from the reduced to the full picture for a merged or HDR source
    // (scaleCropEdges). The enhancement strength saved is the one of the
    // screen's enhancement picture (none when it has none).
    virtual void saveImage(const QString& path, const int* values, QVector<double>& crop, int colorSpace,
                           int qualityType, bool isTif16, CommandId iCmdId, int reserved1 = 0, int reserved2 = 0,
                           int reserved3 = 0);

    // Batch jobs: one worker at a time; pause and stop do nothing without one.
    virtual void startBatch(const QString& job, CommandId iCmdId);
    virtual void pauseBatch();
    virtual void stopBatch();

    // The value the client keeps for the tone-mapping worker (ids 0 to 5)
    // or the enhancement worker (7); 0 for any other id.
    int keptValue(AlgorithmParameterId id) const;

    // The picture that stands for the unadjusted source (a copy).
    virtual QImage getSourceImage();
    // The size of "LDRCacheImageEntity" (0 x 0 when missing or empty).
    virtual void getLDRCacheSize(int* width, int* height);
    virtual void getCacheSize(int* width, int* height);

    // The source size a thumbnail answer reports: the worker's "width,height"
    // when iCode is 0 or more (a missing or unreadable part is 0), else 0 x 0.
    static QSize thumbnailSize(int iCode, const QString& sMsg);
    // A crop rectangle (crop[0..3]: x, y, width, height) of a picture of size
    // `from` as the same rectangle of the picture at size `to`, in whole
    // pixels: its edges are scaled, so an edge on the border stays there.
    // Fewer than four values, a value that is not finite or an empty size
    // leave it as it is.
    static void scaleCropEdges(QVector<double>& crop, const QSize& from, const QSize& to);

signals:
    // 0 to 4 (the trailing four have defaults).
    void updateWorkingImg(int iCmdId, int iSrcWidth, int iSrcHeight, int iOrgWidth, int OrgHeight, int iErr,
                          QString sErr, bool isTIF16, QString iso = QString(), QString shutter = QString(),
                          QString apertuer = QString(), bool isLoad = false);
    void updatePreview(int iCmdId, const QImage& img);
    void updateSmallPreview(int iCmdId, const QImage& img);
    void updateIcon(int iCmdId, const QImage& img, int iErr, int iSrcWidth, int iSrcHeight);
    void updateHDRIcon(int iCmdId, const QImage& img, int iErr, int iSrcWidth, int iSrcHeight);
    void updateBatchMsg(QString sMsg, int iCmdId);
    void resetOK(int iCmdId);
    void saveOK(int iCmdId, bool bOK);
    // Declared for the windows; the client never emits it.
    void loadFullOK(int iCmdId, bool isNeedSave);
    void pipelineInfo(int iCmdId, int iCode, QString sMsg);
    // A post-process answer with a negative code.
    void pipelineError(int iCmdId, int iErr, QString sErr);
    // Declared for the windows; the client never emits it.
    void updateExif(QString isospeed, QString shutter, QString aperture, QString focal);
    void updateFullImg(int iCmdId, const QImage& img);

protected:
    // For the recording fake: no engine, no scene, no workers.
    struct NoEngine {};
    CVxClient(NoEngine, QObject* parent);

private slots:
    // The answer routing. Each worker's signals reach these through a
    // connection that carries the worker's serial.
    void onThreadFinished(int iCode, const QString& sMsg, int iCmdId);
    void onThreadLog(const QString& sMsg, int lml, int channel, int iCmdId);
    void onSaveFinished(bool bOK, int iCmdId);
    void onUpdateBathMsg(const QString& sMsg, int iCmdId);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace Vesk

// The program's one client: set by main right after it creates the client,
// valid until main deletes it.
extern Vesk::CVxClient* gVxClient;
