// The crop dialog in its states: a picture just opened, held to 4:3, locked
// to its own ratio, zoomed in with the navigator's frame, after a cut, and
// without a picture.
#include "Screens.h"

#include "CCutDlg.h"
#include "CCutView.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <functional>

namespace {

// The test kit's autumn leaf when the sources are at hand, else a drawn
// landscape of the same 16:10 shape.
QImage cropPicture()
{
    QImage img(QStringLiteral(BRIVANE_CROP_SCREEN_PICTURE));
    if (!img.isNull())
        return img;
    img = QImage(2560, 1600, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, 1600);
    sky.setColorAt(0, QColor(90, 140, 210));
    sky.setColorAt(1, QColor(230, 190, 120));
    p.fillRect(img.rect(), sky);
    p.setBrush(QColor(60, 110, 50));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(900, 1500), 1400, 500);
    p.setBrush(QColor(250, 230, 150));
    p.drawEllipse(QPoint(1900, 400), 180, 180);
    return img;
}

QImage cropDialog(const std::function<void(CCutDlg&)>& setUp, bool withPicture = true)
{
    auto* dlg = new CCutDlg(nullptr, nullptr);
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
    dlg->show();
    QApplication::processEvents();
    dlg->initImage(withPicture ? cropPicture() : QImage(), 0, 0);
    QApplication::processEvents();
    if (setUp)
        setUp(*dlg);
    dlg->cutView()->repaint();
    QApplication::processEvents();
    const QImage shot = dlg->grab().toImage();
    delete dlg;
    return shot;
}

void typeSize(CCutDlg& dlg, const char* width, const char* height)
{
    dlg.widthEdit()->clear();
    QTest::keyClicks(dlg.widthEdit(), width);
    dlg.heightEdit()->clear();
    QTest::keyClicks(dlg.heightEdit(), height);
    dlg.cutView()->repaint();
}

} // namespace

BRIVANE_SCREEN(cropDialogOpen, "crop_dialog_open") { return cropDialog(nullptr); }

BRIVANE_SCREEN(cropDialogRatio, "crop_dialog_ratio_4_3")
{
    return cropDialog([](CCutDlg& dlg) { dlg.constrainBtn3->click(); });
}

BRIVANE_SCREEN(cropDialogLocked, "crop_dialog_locked")
{
    return cropDialog([](CCutDlg& dlg) {
        typeSize(dlg, "1800", "900");
        dlg.cbLock->click();
    });
}

BRIVANE_SCREEN(cropDialogZoomed, "crop_dialog_zoomed")
{
    return cropDialog([](CCutDlg& dlg) {
        dlg.zoomSlider->setSliderPosition(3);
        dlg.cutView()->onMinImgRectChanged(QPointF(-20, 10));
    });
}

BRIVANE_SCREEN(cropDialogAfterCut, "crop_dialog_after_cut")
{
    return cropDialog([](CCutDlg& dlg) {
        typeSize(dlg, "1600", "1000");
        dlg.cutView()->onCut();
        typeSize(dlg, "1200", "800");
    });
}

BRIVANE_SCREEN(cropDialogEmpty, "crop_dialog_without_picture") { return cropDialog(nullptr, false); }
