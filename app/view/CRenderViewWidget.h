#pragma once

#include "ui_renderViewWidget.h"

#include <QCursor>
#include <QFuture>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <array>

class IMainWindowServices;
class QPainter;
class QTimer;

// The main window's large picture area. It never scales the working picture
// itself: from the zoom, pan and rotation it works out which rectangle of the
// working picture is visible (the region, in source pixels) and at which size
// it must appear (the display size, view pixels measured along the source's
// own axes), and asks the engine client to render exactly that
// (gVxClient->getPreview); the main window hands the rendered picture back
// through setPreviewImage. While a region is dragged the small preview of the
// whole picture is painted under it. It also shows the empty stage and the
// processing and saving animations, keeps the crop in force, serves the
// colour picker and takes dropped picture files. GUI thread only.
//
// Source pixels are those of the working picture as the view knows it
// (after a crop, of the cropped picture), unrotated. At 90 and 270 degrees
// source x runs along the view's vertical.
class CRenderViewWidget : public QWidget, public Ui::RenderViewWidget
{
    Q_OBJECT

public:
    CRenderViewWidget(QWidget* parent, IMainWindowServices* mainWindow);
    ~CRenderViewWidget() override;

    // A new working picture: size in source pixels; no request, no repaint.
    void setImageInfo(int imageId, int width, int height, int cmdId, double scale);
    // The zoom at which the (turned) picture fits, never above 1; also put on
    // the window's zoom slider.
    double fitZoomFactor();
    // Recomputes the centred region for `factor` and requests it (coalesced).
    bool setZoom(double factor, int cmdId);
    void zoomToFit();
    void setRotation(int angle);
    // Requests the current clamped region again (queued).
    void refreshView(int cmdId);
    void setPreviewScale(double scale);
    // A rendered region; `compose` places it on a grey canvas of the display
    // size when it does not cover it (a region past the picture's edge).
    void setPreviewImage(QImage image, bool compose);
    // The client's rendered region, composed as setPreviewImage(image, true)
    // does, with the pixel work (the conversion to the painting format, the
    // canvas) done in a pool thread: the picture shown so far stays until it
    // is ready. A newer picture given meanwhile (either way) wins over it.
    void showRenderedImage(const QImage& image);
    void centerImage();
    void setPanOffset(int x, int y);
    void showTileImage(QObject* tile, QImage picture);
    void clearTile();
    void clearImages(bool hasContent);
    void resetCursor();
    void setSmallPreview(QImage preview);
    // Whether `picture` can be the answer to the newest region request: its
    // size is the one that request asked for (display size, exchanged at 90
    // and 270 degrees; one pixel of rounding either way). True before any
    // request. The client answers other requests with the same command ids
    // (its own pipeline restart after a load carries the load's id), and an
    // answer to a request that a newer one has replaced can still arrive.
    bool isAnswerToNewestRequest(const QImage& picture) const;

    void startWaitAnimation();
    void stopWaitAnimation();
    void startSaveAnimation();
    void stopSaveAnimation();

    // Crop state. applyCrop takes the crop dialog's record (box x, y, width,
    // height, angle, picture width, height); restoreCropState a crop-state
    // record from the history (ten numbers: crop x, y, width, height, display
    // width, height, zoom, box ratio, cropped width, height).
    void applyCrop(const QVector<double>& record);
    void restoreCropState(const QVector<double>& state);
    // Appends crop x, y, width, height and 1 or 0 for "a crop is in force".
    void appendCropState(QVector<double>& out) const;
    void resetCrop();

    // The newest picture given (waits for one still being made ready).
    QImage image() const;
    // A picture given is still being made ready in a pool thread: until it
    // is shown, painting and the picker use the one before.
    bool isPreparingImage() const { return m_pendingSize.isValid(); }
    int sourceWidth() const { return m_sourceWidth; }
    int sourceHeight() const { return m_sourceHeight; }
    int rotation() const { return m_rotation; }
    double zoom() const { return m_zoomFactor; }
    bool isCropApplied() const { return m_cropApplied; }
    QPoint imagePosition() const { return m_imagePos; }
    QPoint paintOrigin() const { return m_paintOrigin; }
    void setPanning(bool panning) { m_panning = panning; }
    void setRotationValue(int angle) { m_rotation = angle; }
    void setPickerMode(bool picker) { m_pickerMode = picker; }

    // Read access for the window's display code and the tests.
    double fitFactor() const { return m_fitFactor; }
    bool regionMode() const { return m_regionMode; }
    bool isPanning() const { return m_panning; }
    bool isPickerMode() const { return m_pickerMode; }
    bool hasContent() const { return m_hasContent; }
    QRectF region() const { return QRectF(m_regionX, m_regionY, m_regionWidth, m_regionHeight); }
    QRectF clampedRegion() const { return m_clampedRegion; }
    QSizeF displaySize() const { return QSizeF(m_displayWidth, m_displayHeight); }
    QSizeF panExtent() const { return QSizeF(m_panExtentX, m_panExtentY); }
    QRectF cropRect() const { return m_cropRect; }
    QPoint panOffset() const { return m_panOffset; }
    QPoint imageOrigin() const { return m_imageOrigin; }
    QImage placeholderImage() const { return m_placeholderImage; }
    QImage rotatedPreview() const { return m_rotatedPreview; }
    int waitStage() const { return m_waitStage; }
    int waitFrame() const { return m_waitFrame; }
    bool isWaitAnimating() const;
    bool isSaveAnimating() const;
    // The processing animation runs (the window's busy state shows it).
    bool isWaiting() const { return isWaitAnimating(); }
    // The caption the next paint draws under the animation (empty: none).
    QString currentCaption() const;
    // Where the next wait paint puts the caption background, the animation
    // picture and the caption text (empty rectangles without an animation).
    struct WaitPlate {
        QRect background;
        QRect frame;
        QRect caption;
        bool wide = false;
    };
    WaitPlate waitPlate() const;

    // (x, y, w, h) in source orientation onto the rendered picture's pixels.
    QRectF mapRectToDisplay(double x, double y, double w, double h) const;

signals:
    void dropData(QStringList urlList);
    void mouseStyleChange();
    void colorOfPoint(QRgb rgb);
    void transMsg(int temp, int tint);
    void updateCutSize(QSize size);
    void updateCutValue(QVector<double> value);
    void insetCutValue();

public slots:
    void timerLoop();
    void onChangeWaitIcon();
    void onSaveWaitIcon();
    void onWaitInfo(int iCmdId, int icode, QString sMsg);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void computeRegion(double z);
    bool sendRegion(double displayW, double displayH, const QRectF& region, int cmdId, bool coalesce, double zoom);
    void rebuildRotatedPreview();
    bool scaleTileImage();
    // Every change of the placeholder goes through here (see scaleTileImage).
    void setPlaceholderImage(const QImage& picture);
    // Where a rendered region lands: as it is, or on a grey canvas of the
    // display size when it does not cover it (a region past the picture's
    // edge); target is the region's place on the canvas.
    struct RegionLayout {
        bool canvas = false;
        QSize canvasSize;
        QRectF target;
    };
    // Also sets m_imageOrigin and m_contentRect.
    RegionLayout layoutRegion(const QImage& rendered);
    // The canvas itself: pure pixel work, safe in a pool thread.
    static QImage composeOnCanvas(const QImage& rendered, const RegionLayout& layout);
    // Every change of the shown picture goes through here (see showRenderedImage).
    void setShownImage(const QImage& image);
    QSize shownSize() const;
    void paintWaitPlate(QPainter& painter, const QString& caption);
    void paintPreviewUnderRegion(QPainter& painter);
    QString captionForStage(int stage) const;
    void panStep(int dx, int dy);
    bool isHorizontalPanBlocked(int dx) const;
    bool isVerticalPanBlocked(int dy) const;
    void moveRegionByPan();
    void clampRegion();
    bool pickAt(const QPoint& pos);
    bool turned() const { return m_rotation == 90 || m_rotation == 270; }
    double viewW() const;
    double viewH() const;

    IMainWindowServices* m_mainWindow;
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    QImage m_displayedImage;
    // The newest rendered picture while a pool thread makes it ready (its
    // size valid only then), and the number of changes of the shown one.
    QFuture<QImage> m_pendingImage;
    QSize m_pendingSize;
    quint64 m_displayGeneration = 0;
    QImage m_placeholderImage;
    // The unscaled tile picture m_placeholderImage was scaled from (null when
    // the placeholder is not a scaling), and the number of its changes.
    QImage m_placeholderSource;
    quint64 m_placeholderGeneration = 0;
    QImage m_smallPreview;
    QImage m_rotatedPreview;
    quint64 m_smallPreviewGeneration = 0;
    QObject* m_thumbnailTile = nullptr;
    QSize m_viewSize;
    bool m_firstResize = true;
    int m_rotation = 0;
    double m_previewScale = 1.0;
    double m_zoomFactor = 1.0;
    double m_fitFactor = 0.0;
    bool m_regionMode = false;
    double m_regionX = 0, m_regionY = 0, m_regionWidth = 0, m_regionHeight = 0;
    QRectF m_clampedRegion;
    double m_displayWidth = 0, m_displayHeight = 0;
    double m_panExtentX = 0, m_panExtentY = 0;
    QPoint m_paintOrigin;
    QPoint m_panOffset;
    QPoint m_imagePos;
    // Top-left of the picture content inside m_displayedImage (a composed
    // canvas has a grey margin where the region left the picture).
    QPoint m_imageOrigin;
    // The rendered content inside m_displayedImage: what the picker reads.
    QRect m_contentRect;
    QPoint m_lastPanDelta;
    QPoint m_lastMousePos;
    QPoint m_pressPos;
    QPoint m_viewCentre;
    bool m_mouseDown = false;
    bool m_mouseMoved = false;
    bool m_panning = false;
    bool m_pickerMode = false;
    bool m_pickerCursorShown = false;
    QCursor* m_pickerCursor = nullptr;

    bool m_hasContent = false;
    QTimer* m_waitTimer = nullptr;
    QTimer* m_saveTimer = nullptr;
    int m_waitFrame = 0;
    std::array<QImage, 8> m_waitFrames;
    QImage m_progressBackground;
    QImage m_progressBackground2;
    QImage m_logoImage;
    QImage m_hintImage;
    // No stage before the engine reports one: the first load of a session
    // must not show stage 0's "Rendering & Saving..." while it loads.
    int m_waitStage = -1;
    QString m_waitMessage;
    int m_lastCmdId = 0;
    // The picture size the newest region request asks the client for;
    // invalid before the first one.
    QSize m_requestedPictureSize;

    QStringList m_ldrSuffixes;
    QStringList m_rawSuffixes;
    QStringList m_hdrSuffixes;

    // Crop in force, in pixels of the uncropped, unrotated working picture.
    QRectF m_cropRect;
    bool m_cropApplied = false;
    double m_cropBoxRatio = 0;
    QVector<QVector<double>> m_cropHistory;
    int m_cropHistoryIndex = -1;
};
