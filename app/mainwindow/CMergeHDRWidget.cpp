/*
 * Collects the pictures for an HDR merge, checks that they share one format and one size, and
 * hands them to the main window. Suffixes are compared at once; sizes then come in list order from
 * a background read of the file headers or, where a header gives none, from an icon request to the
 * client. Both ways meet in takeSize, which ends the check with the last size. m_nextIndex counts
 * the pictures taken up and m_sourceWidths those answered, so equal counts mean that nothing is
 * outstanding. The running wait timer marks a check as active, and m_checkNumber lets late answers
 * of earlier checks be dropped.
 */
#include "CMergeHDRWidget.h"

#include "CFileDialogs.h"
#include "CInformationDlg.h"
#include "CMainWindow.h"
#include "CVxClient.h"
#include "PictureHeaderSize.h"
#include "UserSettings.h"
#include "ProgramSettingsGroup.h"

#include <QDir>
#include <QFutureWatcher>
#include <QHideEvent>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// These names are used inside the settings group opened with beginGroup. The main window reads the
// same names when it reopens the recent place, so a change here must be made there too.
const QString kLastOpenPath = QStringLiteral("lastopenpath");
const QString kLastOpenDir = QStringLiteral("lastopendir");
const QString kRecentlyFileFlag = QStringLiteral("recentlyfileflag");

constexpr int kWaitInterval = 100;
// The icon picture itself is never used, only the source size that comes with it, so a tiny one
// will do.
constexpr int kIconSide = 10;
// A press in the top rows drags the frameless window.
constexpr int kDragRows = 30;

// The text after the last dot of the file name, upper case.
QString upperSuffix(const QString& path)
{
    // Cutting at the last slash first keeps dots in folder names out: "/a.b/photo" gives an empty
    // suffix and "/a.b/photo.cr2" gives "CR2". Without a slash the index is -1 + 1 = 0, which is
    // the whole path.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toUpper();
}

// The path up to its last separator.
QString folderOf(const QString& path)
{
    // "/pics/a.jpg" gives "/pics", and a bare file name gives an empty string.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

} // namespace

CMergeHDRWidget::CMergeHDRWidget(QWidget* parent, CMainWindow* receiver)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowSystemMenuHint)
    , m_receiver(receiver)
{
    setupUi(this);
    clearAllPushButton->hide();
    m_sourceList.clear();
    m_sourceWidths.clear();
    m_sourceHeights.clear();
    m_alignment = true;
    m_nextIndex = 0;
    // The widget shows the paths sorted, while m_sourceList keeps its own order. A row number is
    // therefore no index into m_sourceList, and entries have to be matched by their text.
    fileNamesListWidget->setSortingEnabled(true);

    m_pWaitTimer = new QTimer(this);
    m_pWaitTimer->setInterval(kWaitInterval);

    // Slots run in the order of their connection, so the second slot of a button ends a window
    // drag after the button's action is done.
    connect(selectImagePushButton, &QPushButton::clicked, this, &CMergeHDRWidget::onSelectImage);
    connect(selectImagePushButton, &QPushButton::clicked, this, &CMergeHDRWidget::onMouseMoveFilter);
    connect(PushButton_addimage, &QPushButton::clicked, this, &CMergeHDRWidget::onAddImage);
    connect(removeImagesPushButton, &QPushButton::clicked, this, &CMergeHDRWidget::onRemoveCurrentSelectedFile);
    connect(removeImagesPushButton, &QPushButton::clicked, this, &CMergeHDRWidget::onMouseMoveFilter);
    connect(clearAllPushButton, &QPushButton::clicked, this, &CMergeHDRWidget::onClearAll);
    connect(clearAllPushButton, &QPushButton::clicked, this, &CMergeHDRWidget::onMouseMoveFilter);
    connect(startMergeHDRPushButton, &QPushButton::clicked, this, &CMergeHDRWidget::onStartMergeHDR);
    connect(startMergeHDRPushButton, &QPushButton::clicked, this, &CMergeHDRWidget::onMouseMoveFilter);
    connect(cancelMergeHDR_Btn, &QPushButton::clicked, this, &CMergeHDRWidget::onCancelMergeHDRWidget);
    connect(cancelMergeHDR_Btn, &QPushButton::clicked, this, &CMergeHDRWidget::onMouseMoveFilter);
    connectRowTracking();
    connect(m_pWaitTimer, &QTimer::timeout, this, &CMergeHDRWidget::onWaitLoadImagesIcon);
    // Made once, here: the client has to exist before the dialog is created, or its icon answers
    // never arrive.
    if (gVxClient)
        connect(gVxClient, &Vesk::CVxClient::updateHDRIcon, this, &CMergeHDRWidget::onVxClientUpdateHDRIcon);
    updateButtons();
}

// No separate flag exists: starting or stopping the timer is what begins or ends a check for all
// methods here.
bool CMergeHDRWidget::isChecking() const
{
    return m_pWaitTimer->isActive();
}

// Qt::UniqueConnection makes repeated calls harmless, which the methods below count on, since
// several of them connect after refreshFileList has already done so.
void CMergeHDRWidget::connectRowTracking()
{
    connect(fileNamesListWidget, &QListWidget::currentRowChanged, this, &CMergeHDRWidget::onChangeCurrentRow,
            Qt::UniqueConnection);
}

void CMergeHDRWidget::disconnectRowTracking()
{
    disconnect(fileNamesListWidget, &QListWidget::currentRowChanged, this, &CMergeHDRWidget::onChangeCurrentRow);
}

// Sets the controls by the number of pictures: a merge and its options need two, removing and
// clearing need one. An empty list also puts the options back to alignment on and deghosting off.
void CMergeHDRWidget::updateButtons()
{
    const int n = m_sourceList.size();
    if (n >= 2) {
        for (QWidget* w : {static_cast<QWidget*>(startMergeHDRPushButton), static_cast<QWidget*>(removeImagesPushButton),
                           static_cast<QWidget*>(clearAllPushButton), static_cast<QWidget*>(alignmentCheckBox),
                           static_cast<QWidget*>(deghostingCheckBox)})
            w->setEnabled(true);
    } else if (n == 1) {
        startMergeHDRPushButton->setEnabled(false);
        alignmentCheckBox->setEnabled(false);
        deghostingCheckBox->setEnabled(false);
        removeImagesPushButton->setEnabled(true);
        clearAllPushButton->setEnabled(true);
    } else {
        alignmentCheckBox->setChecked(true);
        deghostingCheckBox->setChecked(false);
        for (QWidget* w : {static_cast<QWidget*>(startMergeHDRPushButton), static_cast<QWidget*>(removeImagesPushButton),
                           static_cast<QWidget*>(clearAllPushButton), static_cast<QWidget*>(alignmentCheckBox),
                           static_cast<QWidget*>(deghostingCheckBox)})
            w->setEnabled(false);
    }
}

void CMergeHDRWidget::refreshFileList()
{
    // Clearing and filling the widget can change its current row. Tracking is off meanwhile, so
    // m_currentRow is read back by hand afterwards.
    disconnectRowTracking();
    fileNamesListWidget->clear();
    if (!m_sourceList.isEmpty()) {
        fileNamesListWidget->addItems(m_sourceList);
        m_currentRow = fileNamesListWidget->currentRow();
    }
    connectRowTracking();
}

// Treats all controls alike, whatever the list holds. After enabling, a caller whose list may have
// fewer than two pictures must call updateButtons, as cancelChecking does.
void CMergeHDRWidget::setControlsEnabled(bool enabled)
{
    for (QWidget* w : {static_cast<QWidget*>(alignmentCheckBox), static_cast<QWidget*>(deghostingCheckBox),
                       static_cast<QWidget*>(selectImagePushButton), static_cast<QWidget*>(removeImagesPushButton),
                       static_cast<QWidget*>(clearAllPushButton), static_cast<QWidget*>(cancelMergeHDR_Btn),
                       static_cast<QWidget*>(startMergeHDRPushButton), static_cast<QWidget*>(PushButton_addimage)})
        w->setEnabled(enabled);
}

QStringList CMergeHDRWidget::chooseFiles()
{
    QString startFolder;
    {
        // The inner block closes the settings before the dialog opens, so they are not held for as
        // long as the user browses.
        auto settings = UserSettings::open();
        settings->beginGroup(kProgramSettingsGroup);
        if (settings->contains(kLastOpenPath))
            startFolder = folderOf(settings->value(kLastOpenPath).toString());
        else
            startFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    }
    // HDR and EXR are left out on purpose: onStartMergeHDR refuses them as merge sources.
    const QString filter =
        tr("Images (*.jpg *.jpeg *.jpe *.bmp *.gif *.tif *.tiff *.png *.crw *.cr2 *.nef *.nrw *.arw *.srf *.sr2 "
           "*.pef *.orf *.rw2 *.raw *.raf *.dng *.mef *.rwl *.kdc *.fff);; "
           "JPEG files (*.jpg *.jpeg *.jpe);; "
           "Windows Bitmap files (*.bmp);; "
           "Compuserv GIFs (*.gif);; "
           "Tagged Image File Format (*.tif *.tiff);; "
           "Portable Network Graphics files (*.png);; "
           "Canon RAWs (*.crw *.cr2);; "
           "Nikon RAWs (*.nef *.nrw);; "
           "Sony RAWs (*.arw *.srf *.sr2);; "
           "Pentax RAWs (*.pef);; "
           "Olympus RAWs (*.orf);; "
           "Panasonic RAWs (*.rw2 *.raw);; "
           "Fuji RAWs (*.raf);; "
           "Digital Negative (*.dng);; "
           "Mamiya RAWs (*.mef);; "
           "Leica RAWs (*.rwl);; "
           "Kodak RAWs (*.kdc);; "
           "Hasselblad RAWs (*.fff);; "
           "Imacon RAWs (*.fff)");
    return CFileDialogs::instance().openFileNames(this, tr("Open File"), startFolder, filter);
}

void CMergeHDRWidget::showFilledList()
{
    refreshFileList();
    // Selects the first row in sorted order, so the remove button has a target straight away.
    fileNamesListWidget->setCurrentRow(0);
    m_currentRow = fileNamesListWidget->currentRow();
    connectRowTracking();
}

// Starts a new list. The old one is dropped before the dialog opens, so cancelling leaves the list
// empty, whereas onAddImage keeps it.
void CMergeHDRWidget::onSelectImage()
{
    m_sourceList.clear();
    fileNamesListWidget->clear();
    updateButtons();
    disconnectRowTracking();

    const QStringList chosen = chooseFiles();
    if (!chosen.isEmpty()) {
        auto settings = UserSettings::open();
        settings->beginGroup(kProgramSettingsGroup);
        settings->setValue(kLastOpenPath, chosen.first());
        settings->setValue(kRecentlyFileFlag, false);
    }
    m_sourceList = chosen;
    updateButtons();
    if (!m_sourceList.isEmpty())
        showFilledList();
}

void CMergeHDRWidget::onAddImage()
{
    disconnectRowTracking();
    const QStringList chosen = chooseFiles();
    // Chosen pictures move to the front instead of appearing twice. With a list of a, b, c and a
    // choice of c, d, d, the removal leaves a, b, the front becomes c, d and the result is c, d,
    // a, b. An empty choice changes nothing.
    if (!m_sourceList.isEmpty())
        for (const QString& path : chosen)
            m_sourceList.removeAll(path);
    // The dialog may name a file twice; the list never holds a path twice.
    QStringList front;
    for (const QString& path : chosen)
        if (!front.contains(path))
            front << path;
    m_sourceList = front + m_sourceList;
    updateButtons();
    if (!m_sourceList.isEmpty())
        showFilledList();
    else
        connectRowTracking();
}

void CMergeHDRWidget::onRemoveCurrentSelectedFile()
{
    // The row is -1 while nothing is current, so there is nothing to remove.
    if (m_currentRow < 0 || m_sourceList.isEmpty())
        return;
    QListWidgetItem* item = fileNamesListWidget->item(m_currentRow);
    if (!item)
        return;
    disconnectRowTracking();
    // Removed by text because the sorted rows do not follow the order of m_sourceList. The text
    // must be read before the item is deleted on the next line.
    m_sourceList.removeOne(item->text());
    // takeItem() gives the item to the caller, so it has to be deleted here. Tracking is off
    // during this, which is why the new current row is fetched afterwards.
    delete fileNamesListWidget->takeItem(m_currentRow);
    connectRowTracking();
    m_currentRow = fileNamesListWidget->currentRow();
    updateButtons();
}

void CMergeHDRWidget::onChangeCurrentRow(int index)
{
    m_currentRow = index;
}

void CMergeHDRWidget::showFormatMessage()
{
    CInformationDlg box(this, tr("The source images resolution and format must be consistent for HDR process to work!"));
    box.setMessageId(7);
    box.exec();
}

void CMergeHDRWidget::onStartMergeHDR()
{
    const int n = m_sourceList.size();
    // A second start during a running check is ignored, since it would reset the counters under
    // the answers still to come.
    if (n < 2 || isChecking())
        return;
    for (const QString& path : m_sourceList) {
        const QString suffix = upperSuffix(path);
        if (suffix == QLatin1String("HDR") || suffix == QLatin1String("EXR")) {
            showFormatMessage();
            return;
        }
    }
    // Comparing neighbours is enough, because equality carries along the list. The text of the
    // suffix counts: "a.jpg" and "b.JPG" match, "a.jpg" and "b.jpeg" do not.
    for (int i = 0; i + 1 < n; ++i) {
        if (upperSuffix(m_sourceList.at(i)) != upperSuffix(m_sourceList.at(i + 1))) {
            showFormatMessage();
            return;
        }
    }
    startChecking();
}

// The order matters: the number is raised before readHeaderSizes captures it, and the timer runs
// before any size can arrive, because sizes are ignored while isChecking() is false.
void CMergeHDRWidget::startChecking()
{
    setControlsEnabled(false);
    ++m_checkNumber;
    m_nextIndex = 0;
    m_sourceWidths.clear();
    m_sourceHeights.clear();
    waitInfo->setText(tr("Checking ."));
    waitInfo->show();
    m_pWaitTimer->start(kWaitInterval);
    readHeaderSizes();
}

void CMergeHDRWidget::readHeaderSizes()
{
    m_headerSizes.clear();
    m_headersPending = true;
    const int check = m_checkNumber;
    // The worker thread gets its own copy of the list and touches no member of the dialog. The
    // result comes back through the watcher in the dialog's thread, together with the check number
    // it belongs to.
    const QStringList files = m_sourceList;
    auto* watcher = new QFutureWatcher<QVector<QSize>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, check] {
        onHeaderSizesRead(check, watcher->result());
        watcher->deleteLater();
    });
    // Set only after finished is connected, so even a read that ends at once is reported.
    watcher->setFuture(QtConcurrent::run([files] {
        QVector<QSize> sizes;
        sizes.reserve(files.size());
        for (const QString& file : files)
            sizes << pictureHeaderSize(file);
        return sizes;
    }));
}

void CMergeHDRWidget::onHeaderSizesRead(int check, const QVector<QSize>& sizes)
{
    // The sizes of a cancelled or earlier check count for nothing.
    if (check != m_checkNumber || !isChecking())
        return;
    // Stored and marked as read before takeHeaderSizes, which returns at once while
    // m_headersPending is set.
    m_headerSizes = sizes;
    m_headersPending = false;
    takeHeaderSizes();
}

void CMergeHDRWidget::takeHeaderSizes()
{
    // Only once the headers are read and while no request to the client is
    // on its way: sizes are taken in list order.
    if (m_headersPending)
        return;
    // Equal counts mean no client request is open. Say the second of three headers is unreadable:
    // the first size is taken and the loop stops at index 1. The next tick requests that picture
    // and raises m_nextIndex to 2 with one size known, which keeps the loop out until the answer
    // makes it two. Then the third header is used.
    while (isChecking() && m_nextIndex < m_sourceList.size() && m_sourceWidths.size() == m_nextIndex) {
        // value() returns a default QSize for an index beyond the list, which is invalid, so a
        // missing entry also goes to the client.
        const QSize size = m_headerSizes.value(m_nextIndex);
        if (!size.isValid())
            return; // the client imports this one at the next tick
        // Raised before takeSize, which compares it with the list length to see whether this was
        // the last picture. After the last one takeSize stops the timer, and that ends the loop.
        ++m_nextIndex;
        takeSize(size.width(), size.height());
    }
}

// Returns to the state before the check and keeps the list of pictures. Without a running check it
// does nothing, so hiding the dialog or clearing the list may call it at any time.
void CMergeHDRWidget::cancelChecking()
{
    if (!isChecking())
        return;
    m_pWaitTimer->stop();
    // A new number: answers still on their way belong to no check.
    ++m_checkNumber;
    m_headersPending = false;
    m_headerSizes.clear();
    m_nextIndex = 0;
    m_sourceWidths.clear();
    m_sourceHeights.clear();
    waitInfo->setText(QString());
    setControlsEnabled(true);
    updateButtons();
}

// Each tick first uses up the headers that are known, then sends at most one request, for the
// picture at which they stopped. takeHeaderSizes may finish the check, so isChecking() is asked
// after it.
void CMergeHDRWidget::onWaitLoadImagesIcon()
{
    takeHeaderSizes();
    if (!isChecking() || m_headersPending || m_sourceList.isEmpty() || m_nextIndex >= m_sourceList.size() || !gVxClient
        || gVxClient->isHDRIconImporting())
        return;
    // The id holds the check number together with the index; the answer is matched by dividing it
    // by kCheckStride.
    gVxClient->loadHDRIcon(m_sourceList.at(m_nextIndex), kIconSide, kIconSide, requestId(m_checkNumber, m_nextIndex),
                           0);
    ++m_nextIndex;
}

void CMergeHDRWidget::onVxClientUpdateHDRIcon(int iCmdId, const QImage& /*img*/, int /*iErr*/, int iSrcWidth,
                                              int iSrcHeight)
{
    // Answers of a cancelled or finished check, and answers to nobody's
    // request, change nothing.
    if (!isChecking() || iCmdId / kCheckStride != m_checkNumber)
        return;
    // The size is appended without looking at the index in the id. This fits the list order
    // because requests go out one at a time and headers wait while one is open.
    takeSize(iSrcWidth, iSrcHeight);
    takeHeaderSizes();
}

void CMergeHDRWidget::takeSize(int width, int height)
{
    m_sourceWidths << width;
    m_sourceHeights << height;

    // The dots move on with each size, not with each tick: from "Checking ." the first size leads
    // to two dots, the second to three and the third back to one.
    const QString first = tr("Checking .");
    const QString second = tr("Checking ..");
    const QString third = tr("Checking ...");
    if (waitInfo->text() == first)
        waitInfo->setText(second);
    else if (waitInfo->text() == second)
        waitInfo->setText(third);
    else
        waitInfo->setText(first);

    // Requests still to come, or answers still on their way.
    if (m_nextIndex != m_sourceList.size() || m_sourceWidths.size() != m_sourceList.size())
        return;

    // Stopped before anything else, since the message box below runs its own event loop, in which
    // further ticks would arrive.
    m_pWaitTimer->stop();
    waitInfo->setText(QString());
    m_nextIndex = 0;

    // Widths and heights are compared between neighbours: for widths 4000, 4000, 3000 the second
    // pair differs. The dialog then stays open with its list, so the odd picture can be removed
    // and the check started again.
    for (int i = 0; i + 1 < m_sourceWidths.size(); ++i) {
        if (m_sourceWidths.at(i) != m_sourceWidths.at(i + 1) || m_sourceHeights.at(i) != m_sourceHeights.at(i + 1)) {
            showFormatMessage();
            setControlsEnabled(true);
            m_sourceWidths.clear();
            m_sourceHeights.clear();
            return;
        }
    }

    m_alignment = alignmentCheckBox->isChecked();
    m_deghosting = deghostingCheckBox->isChecked();
    {
        auto settings = UserSettings::open();
        settings->beginGroup(kProgramSettingsGroup);
        // With the flag set to true, the folder of the last picture becomes the recent place, in
        // place of the file noted when the pictures were chosen.
        settings->setValue(kLastOpenDir, folderOf(m_sourceList.last()));
        settings->setValue(kRecentlyFileFlag, true);
    }
    // At least two pictures are listed here, so enabling everything agrees with updateButtons.
    setControlsEnabled(true);
    m_sourceWidths.clear();
    m_sourceHeights.clear();
    if (m_receiver)
        m_receiver->setMergeSources(QStringList(m_sourceList), m_alignment, m_deghosting);
    // This brings on hideEvent, but the timer is already stopped, so cancelChecking there finds
    // nothing to cancel.
    hide();
}

void CMergeHDRWidget::onCancelMergeHDRWidget()
{
    hide();
}

void CMergeHDRWidget::onClearAll()
{
    // Must come before the list is emptied, because a running check uses m_nextIndex and the list
    // length together.
    cancelChecking();
    m_sourceList.clear();
    fileNamesListWidget->clear();
    updateButtons();
}

// Ends a window drag; it filters no events.
void CMergeHDRWidget::onMouseMoveFilter()
{
    m_dragging = false;
}

// Every way of hiding the dialog passes here, so a check cannot go on behind a closed dialog and
// start a merge later.
void CMergeHDRWidget::hideEvent(QHideEvent* event)
{
    cancelChecking();
    QDialog::hideEvent(event);
}

void CMergeHDRWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
        // Kept relative to the window's corner. Only a plain left press in the top rows begins a
        // drag.
        m_pressPoint = event->pos();
        if (m_pressPoint.y() < kDragRows)
            m_dragging = true;
    }
    QDialog::mousePressEvent(event);
}

void CMergeHDRWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Keeps the pressed point under the pointer: pressed at (50, 10) and now at (450, 310) on the
    // screen, the window's corner moves to (400, 300).
    if (m_dragging)
        move(event->globalPos() - m_pressPoint);
    QDialog::mouseMoveEvent(event);
}

void CMergeHDRWidget::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}
