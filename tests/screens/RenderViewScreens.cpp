// The image view alone, 900 x 600: the empty stage, the processing and the
// HDR saving plates, a photograph at the fit zoom, at 100 % dragged over the
// small preview, and a region dragged past the picture's left edge. The
// regions are cut and scaled here as the engine client would render them.
#include "Screens.h"

#include "CRenderViewWidget.h"
#include "StillMainWindow.h"

#include <QApplication>
#include <QMouseEvent>

#include <cmath>
#include <memory>

namespace {

QImage photograph()
{
    QImage picture(QStringLiteral(BRIVANE_SCREENS_TEST_DATA_DIR "/kde_FallenLeaf_2560x1600.jpg"));
    if (picture.isNull()) {
        picture = QImage(2560, 1600, QImage::Format_RGB32);
        picture.fill(QColor(120, 90, 40));
    }
    return picture;
}

// What the client would answer: the clamped region at the display size.
QImage renderRegion(const QImage& source, const CRenderViewWidget& view)
{
    const QRectF region = view.clampedRegion();
    const QSizeF extent = view.panExtent();
    const QImage cut = source.copy(region.toRect());
    return cut.scaled(int(std::lround(extent.width())), int(std::lround(extent.height())), Qt::IgnoreAspectRatio,
                      Qt::SmoothTransformation);
}

struct Stage {
    StillMainWindow services;
    std::unique_ptr<CRenderViewWidget> view;
    QImage source = photograph();

    Stage()
    {
        view = std::make_unique<CRenderViewWidget>(nullptr, &services);
        view->resize(900, 600);
        view->show();
        QApplication::processEvents();
    }
    void show(double zoom)
    {
        view->clearImages(true);
        view->setImageInfo(0, source.width(), source.height(), 2, 1.0);
        view->setSmallPreview(source.scaled(1024, 640, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        view->setZoom(zoom < 0 ? view->fitZoomFactor() : zoom, 1);
        view->setPreviewImage(renderRegion(source, *view), true);
        view->centerImage();
    }
    void mouse(QEvent::Type type, QPoint at)
    {
        QMouseEvent event(type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
    }
    QImage shot()
    {
        QApplication::processEvents();
        return view->grab().toImage();
    }
};

} // namespace

BRIVANE_SCREEN(renderViewEmpty, "renderview_empty")
{
    Stage stage;
    return stage.shot();
}

BRIVANE_SCREEN(renderViewProcessing, "renderview_processing")
{
    Stage stage;
    stage.show(-1);
    stage.view->repaint();
    stage.view->startWaitAnimation();
    stage.view->onWaitInfo(7, 3, QString());
    return stage.shot();
}

BRIVANE_SCREEN(renderViewSavingHdr, "renderview_saving_hdr")
{
    Stage stage;
    stage.show(-1);
    stage.view->repaint();
    stage.services.savingHdr = true;
    stage.view->startSaveAnimation();
    return stage.shot();
}

BRIVANE_SCREEN(renderViewFit, "renderview_fit")
{
    Stage stage;
    stage.show(-1);
    return stage.shot();
}

BRIVANE_SCREEN(renderViewDragged, "renderview_100_dragged")
{
    Stage stage;
    stage.show(1.0);
    // A drag of (-150, -80): the region moves, the small preview shows
    // what the next answer will fill in.
    stage.mouse(QEvent::MouseButtonPress, QPoint(450, 300));
    stage.mouse(QEvent::MouseMove, QPoint(300, 220));
    return stage.shot();
}

BRIVANE_SCREEN(renderViewPastTheEdge, "renderview_past_the_left_edge")
{
    Stage stage;
    stage.show(1.0);
    stage.mouse(QEvent::MouseButtonPress, QPoint(100, 300));
    for (int x = 350; x <= 1350; x += 250)
        stage.mouse(QEvent::MouseMove, QPoint(x, 300));
    stage.mouse(QEvent::MouseButtonRelease, QPoint(1350, 300));
    stage.view->setPreviewImage(renderRegion(stage.source, *stage.view), true);
    stage.view->centerImage();
    stage.view->setPanning(false);
    return stage.shot();
}
