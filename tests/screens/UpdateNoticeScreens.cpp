// The update notice: as start-up shows it (with and without a picture of the
// version, with the box ticked), as the Help menu's check shows it, without
// records, and in Chinese.
#include "Screens.h"

#include "CUpdateDlg.h"

#include <QApplication>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTranslator>

namespace {

// Gives the dialog's picture with its window shape applied. grab() ignores a widget's mask and
// returns the full rectangle, so the mask is cut out again here; the ARGB32 format keeps the area
// outside it transparent.
QImage shapedShot(QWidget& dlg)
{
    dlg.show();
    QApplication::processEvents();
    QImage shot = dlg.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // An empty mask means a window without a shape. Clipping to it would leave nothing of the
    // picture, so the grab is returned as it is.
    if (!dlg.mask().isEmpty()) {
        QImage cut(shot.size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, and the clipped drawing below never touches those
        // outside the mask.
        cut.fill(Qt::transparent);
        QPainter p(&cut);
        p.setClipRegion(dlg.mask());
        p.drawImage(0, 0, shot);
        p.end();
        shot = cut;
    }
    return shot;
}

// Returns the path as encoded bytes, the form the update records carry. The local QFile closes on
// return, so the text is on disk before a dialog can read it.
QByteArray writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile file(dir.path() + QLatin1Char('/') + name);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return QFile::encodeName(file.fileName());
}

// Two records, 3.0.3 before 3.0.4. Only the second can have a picture; an empty path stands for
// none. The records hold paths into dir, so dir has to outlive the dialog that is given them.
QList<UpdateRecord> records(const QTemporaryDir& dir, bool picture)
{
    const QByteArray first = writeFile(dir, QStringLiteral("vovevizavi3.0.3.txt"),
                                       "- Faster merging of large brackets\n- Fixed the crop ratio after rotating\n");
    const QByteArray second = writeFile(
        dir, QStringLiteral("vovevizavi3.0.4.txt"),
        "- New preset: Soft evening light\n- Raw files of three more cameras\n- Smaller memory use while saving TIFF\n");
    QByteArray picturePath;
    if (picture) {
        QImage image(438, 127, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient sky(0, 0, 0, 127);
        sky.setColorAt(0, QColor(40, 70, 130));
        sky.setColorAt(1, QColor(230, 150, 80));
        p.fillRect(image.rect(), sky);
        p.setPen(Qt::white);
        QFont f = p.font();
        f.setPixelSize(22);
        f.setBold(true);
        p.setFont(f);
        p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("What is new in 3.0.4"));
        p.end();
        picturePath = QFile::encodeName(dir.path() + QStringLiteral("/vovevizavi3.0.4.jpg"));
        image.save(QFile::decodeName(picturePath), "JPG");
    }
    return {{"3.0.3", first, QByteArray()}, {"3.0.4", second, picturePath}};
}

} // namespace

BRIVANE_SCREEN(updateNoticeStartup, "update_notice_startup")
{
    // Declared before the dialog and so destroyed after it: the folder and its files are there for
    // the dialog's whole life.
    QTemporaryDir dir;
    CUpdateDlg dlg(nullptr, false);
    dlg.setUpdateInfo(records(dir, false));
    return shapedShot(dlg);
}

BRIVANE_SCREEN(updateNoticePicture, "update_notice_picture")
{
    QTemporaryDir dir;
    CUpdateDlg dlg(nullptr, false);
    dlg.setUpdateInfo(records(dir, true));
    return shapedShot(dlg);
}

BRIVANE_SCREEN(updateNoticeTicked, "update_notice_ticked")
{
    QTemporaryDir dir;
    CUpdateDlg dlg(nullptr, false);
    dlg.setUpdateInfo(records(dir, false));
    // Only the look: the box's setting is not written from the screens program.
    dlg.checkBox->blockSignals(true);
    // With signals blocked the box still changes its state and look, but nothing connected to it
    // is told.
    dlg.checkBox->setChecked(true);
    return shapedShot(dlg);
}

BRIVANE_SCREEN(updateNoticeMenu, "update_notice_menu")
{
    QTemporaryDir dir;
    CUpdateDlg dlg(nullptr, true);
    dlg.setUpdateInfo(records(dir, true));
    return shapedShot(dlg);
}

BRIVANE_SCREEN(updateNoticeEmpty, "update_notice_empty")
{
    CUpdateDlg dlg(nullptr, false);
    dlg.setUpdateInfo({});
    return shapedShot(dlg);
}

BRIVANE_SCREEN(updateNoticeChinese, "update_notice_zh_CN")
{
    QTranslator translator;
    translator.load(QStringLiteral(":/res/brivane/Translations/brivane_zh_CN.qm"));
    // Installed before the dialog is built, so that texts translated in its constructor already
    // find the Chinese ones.
    QApplication::installTranslator(&translator);
    QTemporaryDir dir;
    QImage shot;
    {
        // The inner block destroys the dialog before the translator is removed; only the picture
        // leaves it.
        CUpdateDlg dlg(nullptr, false);
        dlg.setUpdateInfo(records(dir, false));
        shot = shapedShot(dlg);
    }
    // All screens run in one process, so a translator left installed would turn the later ones
    // Chinese too.
    QApplication::removeTranslator(&translator);
    return shot;
}
