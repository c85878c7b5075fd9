#pragma once

// The crop dialog's interactive view: shows the picture being cropped,
// keeps a crop rectangle (free or held to a ratio) inside the allowed
// region, zooms in fixed steps and pans, fits the rectangle inside a
// straightened picture and cuts step by step with undo, redo and reset.
//
// Three coordinate spaces: picture pixels; view coordinates (the widget's
// 589 x 420 pixels); base coordinates, the view coordinates the picture has
// at the fit level without pan. The crop rectangle and the allowed region
// are stored in base coordinates; base point b shows at C + z (b - C) + pan.
// GUI thread only.

#include "CropState.h"
#include "CutGeometry.h"
#include "ui_cutView.h"

#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QVector>
#include <QWidget>

class CutViewHost;

class CCutView : public QWidget, public Ui::cutView {
    Q_OBJECT
public:
    enum DragMode { DragNone, DragMove, DragTopLeft, DragTopRight, DragBottomLeft, DragBottomRight,
                    DragLeft, DragRight, DragTop, DragBottom };

    // The parent is the crop dialog; when it implements CutViewHost the view
    // uses it as its host.
    explicit CCutView(QWidget* parent = nullptr);
    void setHost(CutViewHost* host) { dialog = host; }

    // A null or empty picture leaves the view as it is.
    void setImage(const QImage& picture, int, int);
    void resetState();
    double fitScale() const;
    double navigatorScale(const QSize& size) const;
    double imageAspect() const;
    void minimumCropSize(int& width, int& height) const;
    QSize initialImageSize() const { return initialPicture.size(); }
    void fitRatio(double ratio, bool lock);
    void clampDragToMinimum();
    void updateImageExtent();
    void fitInscribedRect();

    QImage cropImage(const QVector<double>& box, const QImage& picture) const;
    void replaceImage(const QImage& picture);
    void clearHistory();
    bool hasUndo() const { return !undoHistory.isEmpty(); }
    QImage currentImage() const { return currentPicture; }
    CropState currentCropState() const { return state; }

    // Read-only views of the state, for the dialog and for tests.
    QRectF cropRect() const { return QRectF(cropX, cropY, cropW, cropH); }
    QRectF allowedRegion() const { return QRectF(QPointF(regLeft, regTop), QPointF(regRight, regBottom)); }
    QRectF shownCropRect() const { return QRectF(shownLeft, shownTop, shownW, shownH); }
    QPointF dragDisplacement() const { return QPointF(dx, dy); }
    DragMode dragMode() const { return mode; }
    QList<double> zoomLevelList() const { return zoomLevels; }
    int zoomLevelIndex() const { return zoomIndex; }
    double displayScale() const { return scale; }
    double zoomRatio() const { return zoom; }
    QPoint panOffset() const { return pan; }
    QPolygonF picturePolygon() const { return polygon; }
    int straighteningAngle() const { return angle; }
    double cropRatio() const { return ratio; }
    int undoCount() const { return undoHistory.size(); }
    int redoCount() const { return redoHistory.size(); }

signals:
    void sigCutSizeChange(int width, int height);
    void sigSetMaxSize(int width, int height, int minimum);
    void sigInitZoomSlider(int levels);
    void sigUpdateZoomSlider(int step);
    void sigInitMinView(QImage thumbnail, int rotation);
    void sigUpdateMinView(QRectF visible);
    void sigInitRotateSlider();
    void sigUpdateUndo(bool undo, bool redo);
    void sigUpdateReset(bool reset);
    void sigInitCutDlg();

public slots:
    void onCutWidthChange(int width, bool islock);
    void onCutHeightChange(int height, bool isblock);
    void onZoomIn();
    void onZoomOut();
    void onRotate(int angle);
    void onMinImgRectChanged(QPointF movePoint);
    void onMinviewWheelEvt(int num, QPointF pos);
    void onUndo();
    void onRedo();
    void onReset();
    void onCut();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    DragMode zoneAt(const QPointF& p) const;
    void updateHoverCursor(const QPointF& p);
    void limitToRegion();
    void applyTypedSide(int typed, bool widthTyped, bool lock);
    double stepZoomLevel(int direction);
    void zoomAt(const QPointF& p, double newScale);
    void takePicture(const QImage& picture, Qt::TransformationMode thumbnailMode);
    void limitPan();
    QTransform paintTransform() const;
    QPointF navigatorToView(const QPointF& pos) const;
    void paintImage(QPainter* painter, QImage& picture);
    void rebuildFromState();
    QSize navigatorSize() const;

    CutViewHost* dialog = nullptr;
    QImage currentPicture;
    QImage initialPicture;
    double scale = 1;    // display scale: view pixels per picture pixel
    double fit = 1;      // display scale of the fit level
    double zoom = 1;     // display scale / fit scale
    int angle = 0;       // straightening, whole degrees, applied by the next cut
    QPoint pan, lastPan; // view pixels
    double boxLeft = 0, boxRight = 0, boxTop = 0, boxBottom = 0; // view, last paint
    QPolygonF polygon;                                           // view, last paint
    double maxWidth = 0, maxHeight = 0;
    double cropX = 0, cropY = 0, cropW = 0, cropH = 0; // base
    double shownLeft = 0, shownTop = 0, shownRight = 0, shownBottom = 0, shownW = 0, shownH = 0;
    double regLeft = 0, regTop = 0, regRight = 0, regBottom = 0; // base
    double shownRegLeft = 0, shownRegRight = 0, shownRegTop = 0, shownRegBottom = 0, shownRegW = 0, shownRegH = 0;
    double ratio = 0; // width / height the rectangle is held to; 0 free
    bool pressed = false;
    DragMode mode = DragNone;
    QPointF pressPoint;
    double dx = 0, dy = 0; // view pixels since the press
    bool initialised = false;
    QList<double> zoomLevels;
    int zoomIndex = 0;
    bool straightenPending = false;
    CutGeometry::EdgeLine edges[4];
    double navScale = 1; // navigator pixels per picture pixel
    QSize thumbnailSize;
    QVector<CropState> undoHistory, redoHistory;
    QPointF accOffset;
    double accAngle = 0;
    CropState state;
};
