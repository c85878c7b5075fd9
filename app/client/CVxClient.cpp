/*
 * Implements the client object that the program reaches through a global pointer. Its engine
 * pointers live in a private struct, which keeps them out of the class declaration, and the
 * getters read them from there. Messages of a batch arrive in a slot and leave again as a signal
 * of the client, so listeners need to know only this object.
 */
#include "CVxClient.h"

// Declared outside the namespace and null at start. The constructors do not set it, so whoever
// creates the client has to assign it.
Vesk::CVxClient* gVxClient = nullptr;

namespace Vesk {

// Defined ahead of the constructors because new Private needs the complete type. Both pointers
// start as null.
struct CVxClient::Private {
    CBase* base = nullptr;
    CObjectManager* objectManager = nullptr;
};

CVxClient::CVxClient(QObject* parent)
    : QObject(parent)
    , d(new Private)
{
}

CVxClient::CVxClient(NoEngine, QObject* parent)
    : QObject(parent)
    , d(new Private)
{
}

CVxClient::~CVxClient() = default;

// Null until the private struct is given an engine, so callers have to test the result; the same
// holds for getObjectManager.
CBase* CVxClient::getBase() const { return d->base; }
CObjectManager* CVxClient::getObjectManager() const { return d->objectManager; }

void CVxClient::loadImages(const QString&, bool, bool, int, int, int, int, int, int) {}
void CVxClient::loadIcon(const QString&, int, int, int, int) {}
void CVxClient::loadHDRIcon(const QString&, int, int, int, int) {}
bool CVxClient::isImporting() const { return false; }
bool CVxClient::isIconImporting() const { return false; }
bool CVxClient::isHDRIconImporting() const { return false; }
void CVxClient::cancelImport() {}
void CVxClient::reset(int, const QString&, int) {}
void CVxClient::clearImages() {}
void CVxClient::runToneMapping(int) {}
void CVxClient::runImageEnhance(int) {}
void CVxClient::setAlgorithmValue(int, int, int, bool, bool) {}
void CVxClient::setAlgorithmValues(int, const QVector<int>&, int, bool) {}
void CVxClient::setAlgorithmPoints(int, const QVector<QPoint>&, int, bool) {}
void CVxClient::setAlgorithmDoubles(int, const QVector<double>&, int, bool) {}
void CVxClient::enableAlgorithm(int, bool) {}
void CVxClient::refreshAlgorithm(int, int) {}
void CVxClient::applyParameterSet(const int*, const QVector<QPoint>&) {}
void CVxClient::restartPipeline(bool, int) {}
void CVxClient::resizeSmallEntities() {}
bool CVxClient::getPreview(double, double, double, double, double, double, int, int, bool, double, double)
{
    return true;
}
void CVxClient::applyCutRotate(int) {}
void CVxClient::saveImage(const QString&, const int*, QVector<double>&, int, int, bool, int, int, int, int) {}
void CVxClient::startBatch(const QString&, int) {}
void CVxClient::pauseBatch() {}
void CVxClient::stopBatch() {}
QImage CVxClient::getSourceImage() { return QImage(); }
void CVxClient::getLDRCacheSize(int* width, int* height)
{
    *width = 0;
    *height = 0;
}
// Passes both pointers on unchanged, and getLDRCacheSize writes through them without a test, so
// neither may be null.
void CVxClient::getCacheSize(int* width, int* height) { getLDRCacheSize(width, height); }

void CVxClient::onThreadFinished(int, const QString&, int) {}
void CVxClient::onThreadLog(const QString&, int, int, int) {}
void CVxClient::onSaveFinished(bool, int) {}
// Relays text and command id unchanged, so that listeners can connect to the client instead of the
// batch worker.
void CVxClient::onUpdateBathMsg(const QString& sMsg, int iCmdId) { emit updateBatchMsg(sMsg, iCmdId); }

} // namespace Vesk
