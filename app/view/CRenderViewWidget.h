#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class CMainWindow;
class QTimer;

// The main window's large picture area. It never scales the working picture
// itself: from the zoom and rotation it works out which rectangle of the
// working picture is visible (the region) and at which size it must appear
// (the display size), and asks the engine client to render exactly that
// (gVxClient->getPreview); the main window hands the rendered picture back
// through setPreviewImage. GUI thread only.
//
// This is the view's frame: state, fit rule, zoom and region requests,
// painting the last picture centred, a caption while waiting or saving, the
// wheel on the zoom slider and dropped files. Panning, the colour picker and
// the crop state's painting are not here yet; the crop operations keep their
// record so the window's calls work.
class CRenderViewWidget : public QWidget
{
    Q_OBJECT

public:
    CRenderViewWidget(QWidget* parent, CMainWindow* mainWindow);
    ~CRenderViewWidget() override;

    void setPreviewImage(QImage image, bool compose);
    void setImageInfo(int imageId, int width, int height, int cmdId, double scale);
    void setPreviewScale(double scale);
    bool setZoom(double factor, int cmdId);
    double fitZoomFactor();
    void zoomToFit();
    void refreshView(int cmdId);
    void setRotation(int angle);
    void centerImage();
    void setPanOffset(int x, int y);
    void clearImages(bool hasContent);
    void showTileImage(QObject* tile, QImage picture);
    void clearTile();
    void applyCrop(const QVector<double>& record);
    void resetCrop();
    void appendCropState(QVector<double>& out) const;
    void resetCursor();
    void startWaitAnimation();
    void stopWaitAnimation();
    void startSaveAnimation();
    void stopSaveAnimation();
    void setSmallPreview(QImage preview);

    QImage image() const { return m_displayedImage; }
    int sourceWidth() const { return m_sourceWidth; }
    int sourceHeight() const { return m_sourceHeight; }
    int rotation() const { return m_rotation; }
    double zoom() const { return m_zoomFactor; }
    double fitFactor() const { return m_fitFactor; }
    bool isCropApplied() const { return m_cropApplied; }
    QPoint imagePosition() const { return m_imagePos; }
    QPoint paintOrigin() const { return m_paintOrigin; }
    void setPanning(bool panning) { m_panning = panning; }
    void setRotationValue(int angle) { m_rotation = angle; }
    void setPickerMode(bool picker) { m_pickerMode = picker; }
    bool isWaiting() const { return m_waitTimer != nullptr && m_waitStage != 0; }
    bool regionMode() const { return m_regionMode; }
    QImage placeholderImage() const { return m_placeholderImage; }

signals:
    void dropData(QStringList urlList);
    void mouseStyleChange();
    void colorOfPoint(QRgb rgb);
    void transMsg(int temp, int tint);
    void updateCutValue(QVector<double> value);

public slots:
    void timerLoop();
    void onChangeWaitIcon();
    void onSaveWaitIcon();
    void onWaitInfo(int iCmdId, int icode, QString sMsg);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void computeRegion(double z);
    bool requestRegion(double displayW, double displayH, const double region[4], int cmdId, bool coalesce,
                       double zoom);
    bool acceptedSuffix(const QString& path) const;

    CMainWindow* m_mainWindow;
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    QImage m_displayedImage;
    QImage m_placeholderImage;
    QImage m_smallPreview;
    QObject* m_thumbnailTile = nullptr;
    QSize m_viewSize;
    int m_rotation = 0;
    double m_previewScale = 1.0;
    double m_zoomFactor = 1.0;
    double m_fitFactor = 0.0;
    bool m_regionMode = false;
    double m_regionX = 0, m_regionY = 0, m_regionWidth = 0, m_regionHeight = 0;
    double m_clampedRegion[4] = {0, 0, 0, 0};
    double m_displayWidth = 0, m_displayHeight = 0;
    double m_panExtentX = 0, m_panExtentY = 0;
    QPoint m_paintOrigin;
    QPoint m_panOffset;
    QPoint m_imagePos;
    bool m_panning = false;
    bool m_pickerMode = false;
    bool m_hasContent = false;
    int m_lastCmdId = 0;
    // 0 none, 1 processing, 2 saving: which caption paints over the picture.
    int m_waitStage = 0;
    int m_waitFrame = 0;
    QString m_waitMessage;
    QTimer* m_waitTimer = nullptr;
    QTimer* m_saveTimer = nullptr;
    QImage m_logoImage;
    QStringList m_ldrSuffixes;
    QStringList m_rawSuffixes;
    QStringList m_hdrSuffixes;
    // Crop record: x, y, width, height of the crop rectangle.
    double m_cropRect[4] = {0, 0, 0, 0};
    bool m_cropApplied = false;
};
