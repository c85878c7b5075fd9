// The main window's dialogs: the message box with every message id, the
// general dialog, the messages in words (no application for the manual, an
// update check that learnt nothing, in English and in Chinese), the
// save-changes question, the about box, the preferences and the merge
// options.
#include "Screens.h"

#include "CAboutApplicationDlg.h"
#include "CAlignmentDlg.h"
#include "CGeneralDialog.h"
#include "CInformationDlg.h"
#include "CIsSave.h"
#include "CMainWindow.h"
#include "CSettingsDlg.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>

namespace {

// What a shown dialog looks like; a shaped window's masked-out part is left
// transparent.
QImage shoot(QWidget& dlg)
{
    dlg.show();
    QApplication::processEvents();
    QImage shot = dlg.grab().toImage();
    if (!dlg.mask().isEmpty()) {
        // What the shaped window shows: the masked-out part as transparent.
        QImage cut(shot.size(), QImage::Format_ARGB32);
        cut.fill(Qt::transparent);
        for (const QRect& r : dlg.mask())
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    cut.setPixel(x, y, shot.pixel(x, y));
        shot = cut;
    }
    return shot;
}

QImage messageBox(int id)
{
    CInformationDlg dlg(nullptr, QString());
    dlg.setMessageId(id);
    return shoot(dlg);
}

struct MessageScreens
{
    MessageScreens()
    {
        for (int id = 1; id <= 32; ++id)
            screens().push_back({QStringLiteral("mainwindow_message_%1").arg(id, 2, 10, QLatin1Char('0')),
                                 [id] { return messageBox(id); }});
    }
};
const MessageScreens messageScreens;

} // namespace

namespace {

// The general dialog as the batch window fills it for its notices.
QImage generalDialog(const GeneralDialogContent& content)
{
    CGeneralDialog dlg(nullptr, Qt::CustomizeWindowHint);
    dlg.setContent(content);
    return shoot(dlg);
}

const QString kNoticeStyle = QStringLiteral("background-color: rgb(37, 37, 37);");

} // namespace

BRIVANE_SCREEN(generalOne, "mainwindow_general_one_button")
{
    return generalDialog({kNoticeStyle, QStringLiteral("Information"), QStringLiteral("Please select the output folder!"),
                          false, QString(), true, QStringLiteral("OK"), false, QString()});
}

BRIVANE_SCREEN(generalThree, "mainwindow_general_three_buttons")
{
    return generalDialog({kNoticeStyle, QStringLiteral("Information"), QStringLiteral("Save the changes?"), true,
                          QStringLiteral("Yes"), true, QStringLiteral("No"), true, QStringLiteral("Cancel")});
}

BRIVANE_SCREEN(generalLong, "mainwindow_general_long_message")
{
    return generalDialog({kNoticeStyle, QStringLiteral("Information"),
                          QStringLiteral("The output folder cannot be written: choose another folder and start again."),
                          true, QStringLiteral("OK"), false, QString(), true, QStringLiteral("Cancel")});
}

BRIVANE_SCREEN(noLauncher, "mainwindow_message_no_launcher")
{
    CGeneralDialog dlg;
    CMainWindow::prepareTextMessage(
        dlg, CMainWindow::tr("Help"),
        CMainWindow::tr("No application on this computer opens the manual.\nIt is the file\n%1")
            .arg(QStringLiteral("/home/anna/HDR Brivane/build/release/bin/Tavrel_5_Benutzerhandbuch.htm")));
    return shoot(dlg);
}

BRIVANE_SCREEN(couldNotCheckChinese, "mainwindow_message_could_not_check_zh_CN")
{
    QTranslator translator;
    translator.load(QStringLiteral(":/res/brivane/Translations/brivane_zh_CN.qm"));
    QApplication::installTranslator(&translator);
    QImage shot;
    {
        CGeneralDialog dlg;
        CMainWindow::prepareTextMessage(dlg, CMainWindow::tr("Check For Updates"),
                                        CMainWindow::tr("Could not check for updates: the update server did not "
                                                        "answer.\nPlease try again later."));
        shot = shoot(dlg);
    }
    QApplication::removeTranslator(&translator);
    return shot;
}

BRIVANE_SCREEN(isSave, "mainwindow_save_changes")
{
    CIsSave dlg;
    return shoot(dlg);
}

BRIVANE_SCREEN(about, "mainwindow_about")
{
    CAboutApplicationDlg dlg;
    return shoot(dlg);
}

namespace {

// The preferences read the settings store: point it at an empty folder so the
// picture shows a first start, whatever the user has stored.
struct EmptySettings
{
    EmptySettings() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path()); }
    QTemporaryDir dir;
};

} // namespace

BRIVANE_SCREEN(settingsFirstStart, "mainwindow_preferences")
{
    EmptySettings empty;
    CSettingsDlg dlg;
    return shoot(dlg);
}

BRIVANE_SCREEN(settingsChanged, "mainwindow_preferences_changed")
{
    EmptySettings empty;
    CSettingsDlg dlg;
    dlg.qualityComboBox->setCurrentIndex(1);
    dlg.cbSetPrecisionMode->setCurrentIndex(1);
    dlg.colorSpaceComboBox->setCurrentIndex(2);
    dlg.intentComboBox->setCurrentIndex(3);
    dlg.startupComboBox->setCurrentIndex(1);
    return shoot(dlg);
}

BRIVANE_SCREEN(settingsOpenList, "mainwindow_preferences_open_list")
{
    EmptySettings empty;
    CSettingsDlg dlg;
    dlg.intentComboBox->setCurrentIndex(1);
    QImage shot = shoot(dlg);
    // The open list drawn where it drops, below its list.
    dlg.intentComboBox->showPopup();
    QApplication::processEvents();
    QWidget* popup = dlg.intentComboBox->view()->window();
    const QImage list = popup->grab().toImage();
    const QPoint at = dlg.mapFromGlobal(popup->pos());
    {
        QPainter painter(&shot);
        painter.drawImage(at, list);
    }
    dlg.intentComboBox->hidePopup();
    return shot;
}

BRIVANE_SCREEN(alignment, "mainwindow_merge_options")
{
    CAlignmentDlg dlg;
    dlg.setSelectCount(5);
    return shoot(dlg);
}

BRIVANE_SCREEN(alignmentBoth, "mainwindow_merge_options_both_checked")
{
    CAlignmentDlg dlg;
    dlg.setSelectCount(12);
    dlg.deghostingCheckBox->setChecked(true);
    return shoot(dlg);
}
