// The merge source picker (empty, with files, while checking) and the merge
// options over the main window.
#include "Screens.h"

#include "CAlignmentDlg.h"
#include "CFileDialogs.h"
#include "CMainWindow.h"
#include "CMergeHDRWidget.h"

#include <QApplication>
#include <QPainter>

namespace {

// Answers the picker's browse with a fixed bracket.
class BracketDialogs : public CFileDialogs
{
public:
    // Installing itself makes the object's lifetime the span of the canned answer; the destructor
    // installs null so that no pointer to a dead object stays behind.
    BracketDialogs() { CFileDialogs::install(this); }
    ~BracketDialogs() override { CFileDialogs::install(nullptr); }
    QStringList openFileNames(QWidget*, const QString&, const QString&, const QString&) override
    {
        return {QStringLiteral("/home/user/Pictures/harbour/IMG_0412.JPG"),
                QStringLiteral("/home/user/Pictures/harbour/IMG_0413.JPG"),
                QStringLiteral("/home/user/Pictures/harbour/IMG_0414.JPG")};
    }
};

QImage shootMerge(QWidget& w)
{
    w.show();
    // Handling one event can post others, such as a layout request after a show, so the queues are
    // drained three times before the grab.
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    return w.grab().toImage();
}

QImage picker(bool files, bool checking)
{
    CMainWindow window(nullptr);
    CMergeHDRWidget* p = window.mergePicker();
    // Must exist before the browse button is clicked below; declared after the window, it is also
    // destroyed before it.
    BracketDialogs dialogs;
    if (files)
        p->selectImagePushButton->click();
    // Comes after the file selection, so with both flags set the check starts on the three fixed
    // files.
    if (checking)
        p->startMergeHDRPushButton->click();
    QImage shot = shootMerge(*p);
    p->hide();
    return shot;
}

} // namespace

BRIVANE_SCREEN(mergePickerEmpty, "merge_picker_empty")
{
    return picker(false, false);
}

BRIVANE_SCREEN(mergePickerFiles, "merge_picker_files")
{
    return picker(true, false);
}

BRIVANE_SCREEN(mergePickerChecking, "merge_picker_checking")
{
    return picker(true, true);
}

BRIVANE_SCREEN(mergeOptionsOverWindow, "merge_options_over_window")
{
    CMainWindow window(nullptr);
    window.resize(1100, 764);
    // Taken before the dialog is shown; a grab holds just the widget and its children, so the two
    // pictures are joined by hand.
    const QImage back = shootMerge(window);
    CAlignmentDlg* dlg = window.alignmentDialog();
    dlg->setSelectCount(3);
    const QImage front = shootMerge(*dlg);
    dlg->hide();
    QImage composed = back.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&composed);
    // Centred: a dialog 500 wide over the 1100 wide window would start at x = 300.
    painter.drawImage((composed.width() - front.width()) / 2, (composed.height() - front.height()) / 2, front);
    return composed;
}
