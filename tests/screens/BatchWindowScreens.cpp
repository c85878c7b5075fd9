// The batch window: as it opens (no folders yet), ready with both folders,
// the HDR output and ghost reduction chosen, half way through a run, and
// while a stop is being answered (the cancel notice over it).
#include "Screens.h"

#include "CBatch.h"
#include "CInformationDlg.h"

#include <QApplication>
#include <QPainter>

namespace {

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

void fillIn(CBatch& batch)
{
    batch.inputLineEdit->setText(QStringLiteral("/home/user/Pictures/brackets/harbour_2026-05-14"));
    batch.outputLineEdit->setText(QStringLiteral("/home/user/Pictures/merged"));
    batch.inputLineEdit->setCursorPosition(0);
    batch.outputLineEdit->setCursorPosition(0);
    batch.saveHdrCheckBox->setChecked(true);
    batch.Bt_Antighost->setChecked(true);
    batch.comboBox->setCurrentIndex(1);
}

QImage shoot(CBatch& batch)
{
    batch.show();
    settle();
    return batch.grab().toImage();
}

// Half way: four sets, the second done; the controls locked as a run locks them.
void running(CBatch& batch)
{
    fillIn(batch);
    batch.setControlsEnabled(false);
    batch.startBtn->setEnabled(false);
    batch.stopBtn->setEnabled(true);
    batch.onBatchProcessDeal(QStringLiteral("1,4,0,0,2"), 0);
}

} // namespace

BRIVANE_SCREEN(batchEmpty, "batch_window_empty")
{
    CBatch batch(nullptr, nullptr);
    batch.inputLineEdit->clear();
    batch.outputLineEdit->clear();
    return shoot(batch);
}

BRIVANE_SCREEN(batchReady, "batch_window_ready")
{
    CBatch batch(nullptr, nullptr);
    fillIn(batch);
    return shoot(batch);
}

BRIVANE_SCREEN(batchRunning, "batch_window_running_50")
{
    CBatch batch(nullptr, nullptr);
    running(batch);
    return shoot(batch);
}

BRIVANE_SCREEN(batchCancelling, "batch_window_cancelling")
{
    CBatch batch(nullptr, nullptr);
    running(batch);
    batch.stopBtn->setEnabled(false);
    QImage shot = shoot(batch).convertToFormat(QImage::Format_RGB32);
    // The notice is a shaped window of its own centred over the batch window.
    CInformationDlg* notice = batch.cancelNotice();
    notice->show();
    settle();
    const QImage box = notice->grab().toImage();
    const QRegion shape = notice->mask().isEmpty() ? QRegion(box.rect()) : notice->mask();
    const QRect cut = shape.boundingRect();
    QPainter p(&shot);
    p.setClipRegion(shape.translated((shot.width() - cut.width()) / 2, (shot.height() - cut.height()) / 2));
    p.drawImage((shot.width() - cut.width()) / 2, (shot.height() - cut.height()) / 2, box);
    p.end();
    notice->hide();
    return shot;
}
