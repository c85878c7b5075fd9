// The main window's commands: every action with its text, picture, shortcut
// and slot, the four menus, the left tool bar's and the bottom bar's
// buttons, and the hand-over to the batch window.
#include "CMainWindow.h"

#include "CBatch.h"
#include "CIsSave.h"
#include "CMergeHDRWidget.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <utility>

namespace {

// Builds the commands through which the user drives the main window and binds each trigger to a
// window slot. The action members filled by createActions are what createMenus hangs into the menu
// bar, so the actions must come first. The two button methods instead bind widgets of the
// generated form straight to the same slots, and therefore need that form to be set up already. A
// menu item and its button share the slot but not the enabled state. These builders are meant for
// one pass, since connecting again would run a slot twice per click.
const QString kImages = QStringLiteral(":/res/brivane/Images/");

} // namespace

// Fills the action members, which are null until this runs. Making and connecting are separate
// steps, so an action does nothing on its own until a connect names its slot. Several commands
// exist as two action objects with one slot, for example actPrevious and actPreviousImage;
// enabling one leaves the other as it was, so code that switches a command has to reach both.
void CMainWindow::createActions()
{
    // One action: translated text, optional picture, optional shortcut,
    // enabled state; the window is its parent.
    auto make = [this](const QString& text, const char* icon, const QKeySequence& key, bool enabled) {
        // The window as parent deletes the action with itself, so the members are plain pointers
        // that nobody has to free. It also makes the action findable as a child by its object
        // name.
        auto* a = new QAction(text, this);
        // The icon is a path below kImages, which ends in a slash, so the two parts are simply
        // joined: "MenuBar/Exit.png" lands in the MenuBar folder of the image resources. A null
        // pointer leaves the action without a picture.
        if (icon)
            a->setIcon(QIcon(kImages + QLatin1String(icon)));
        // An empty sequence means no shortcut. Besides the explicit empty one, a standard key such
        // as QKeySequence::Refresh can come out empty on a platform that defines no binding for
        // it.
        if (!key.isEmpty())
            a->setShortcut(key);
        // This is only the starting state. Commands such as save, crop, rotate and undo start
        // disabled, while opening a file, batch and the help commands are usable from the first
        // moment.
        a->setEnabled(enabled);
        return a;
    };
    // Stands for "no shortcut" in the calls below; make skips setShortcut for it.
    const QKeySequence none;

    actExit = make(tr("Exit"), "MenuBar/Exit.png", QKeySequence(QStringLiteral("Ctrl+Q")), true);
    // Exit closes the window rather than ending the program directly, so it passes through
    // closeEvent. There a running request, unsaved changes or an unfinished import can still
    // refuse or delay it.
    connect(actExit, &QAction::triggered, this, &QWidget::close);
    actExportToPhotoshop = make(tr("Export To Photoshop "), nullptr, none, true);
    actBatch = make(tr("Batch"), "MenuBar/batch.png", QKeySequence(QStringLiteral("Ctrl+B")), true);
    connect(actBatch, &QAction::triggered, this, &CMainWindow::onBatch);
    actCheckUpdate = make(tr("Check For Updates"), "MenuBar/update.png", none, true);
    connect(actCheckUpdate, &QAction::triggered, this, &CMainWindow::onCheckUpdate);
    actAbout = make(tr("About"), "MenuBar/about.png", none, true);
    connect(actAbout, &QAction::triggered, this, &CMainWindow::onAboutBrivex);
    // The unplaced rotation pair carries the opposite keys of the Processing
    // menu's pair; being in no menu, its keys never fire.
    actRotateClockwise = make(tr("Rotate (right)"), nullptr, QKeySequence(QStringLiteral("Ctrl+L")), false);
    connect(actRotateClockwise, &QAction::triggered, this, &CMainWindow::onRotateClockwise);
    actRotateCounterClockwise = make(tr("Rotate (left)"), nullptr, QKeySequence(QStringLiteral("Ctrl+R")), false);
    connect(actRotateCounterClockwise, &QAction::triggered, this, &CMainWindow::onRotateCounterClockwise);
    // Calls the same slot as actSwitch further down but is an object of its own. This is the one
    // that createMenus puts into the Processing menu.
    actCompare = make(tr("Compare the edited image with the original"), nullptr, none, false);
    connect(actCompare, &QAction::triggered, this, &CMainWindow::onSwitch);
    actPreviousImage = make(tr("Previous Image"), nullptr, none, false);
    connect(actPreviousImage, &QAction::triggered, this, &CMainWindow::onPreviousImage);
    actNextImage = make(tr("Next Image"), nullptr, none, false);
    connect(actNextImage, &QAction::triggered, this, &CMainWindow::onNextImage);
    actMinimize = make(tr("Minimize"), nullptr, QKeySequence(QStringLiteral("Ctrl+M")), true);
    connect(actMinimize, &QAction::triggered, this, &CMainWindow::onShowMinimize);
    actZoom = make(tr("Zoom"), nullptr, none, true);
    connect(actZoom, &QAction::triggered, this, &CMainWindow::onShowZoom);
    // Starts enabled, whereas actSettings, which opens the same settings through showSettings,
    // starts disabled. The File menu takes this one, so the settings can be opened without a
    // picture.
    actPreferences = make(tr("Preferences..."), nullptr, none, true);
    connect(actPreferences, &QAction::triggered, this, &CMainWindow::showSettings);
    actOnlineHelp = make(tr("Online Help"), "MenuBar/help.png", none, true);
    connect(actOnlineHelp, &QAction::triggered, this, &CMainWindow::onHomePage);
    actZoomFit = make(tr("Fit to Window"), nullptr, none, false);
    connect(actZoomFit, &QAction::triggered, this, &CMainWindow::onZoomFit);
    actOriginalSize = make(tr("Original Size"), nullptr, none, false);
    connect(actOriginalSize, &QAction::triggered, this, &CMainWindow::onZoomOriginal);
    // The standard keys are turned into the platform's binding, Ctrl+O for Open on Windows.
    // Building a QKeySequence from a standard key keeps just the first binding where a platform
    // has several, so alternative keys are not registered.
    actOpenFile = make(tr("Open a file"), "MenuBar/openfile.png", QKeySequence::Open, true);
    connect(actOpenFile, &QAction::triggered, this, &CMainWindow::onOpenFile);
    actOpenFolder = make(tr("Open a folder"), "ToolBar/opendir.png", QKeySequence(QStringLiteral("Ctrl+Shift+O")), true);
    actRefresh = make(tr("Refresh"), "ToolBar/fresh.png", QKeySequence::Refresh, false);
    connect(actRefresh, &QAction::triggered, this, &CMainWindow::onFresh);
    actSave = make(tr("Save"), "MenuBar/save.png", QKeySequence::Save, false);
    connect(actSave, &QAction::triggered, this, &CMainWindow::onsaveFile);
    actSaveAs = make(tr("Save As"), "MenuBar/saveas.png", QKeySequence(QStringLiteral("Ctrl+Shift+S")), false);
    // The slot returns whether a save was started, but a signal connection discards that value.
    // The save-changes question calls the slot directly because it needs the answer to decide
    // whether to keep the parked command.
    connect(actSaveAs, &QAction::triggered, this, &CMainWindow::onsaveFileAs);
    // Carries the same key as actSave but leads to the Save As slot. A shortcut works only once
    // its action has been added to a widget, and createMenus adds actSave alone. Adding both to
    // this window would make the key ambiguous, and Qt then triggers neither.
    actExport = make(tr("Export"), "ToolBar/filesaveas.png", QKeySequence::Save, false);
    connect(actExport, &QAction::triggered, this, &CMainWindow::onsaveFileAs);
    actRotateRight = make(tr("Rotate (right)"), "MenuBar/rotateclockwise.png", QKeySequence(QStringLiteral("Ctrl+R")), false);
    connect(actRotateRight, &QAction::triggered, this, &CMainWindow::onRotateClockwise);
    actRotateLeft = make(tr("Rotate (left)"), "MenuBar/rotatecounterclockwise.png", QKeySequence(QStringLiteral("Ctrl+L")), false);
    connect(actRotateLeft, &QAction::triggered, this, &CMainWindow::onRotateCounterClockwise);
    actSwitch = make(tr("Compare the edited image with the original"), "ToolBar/switch.png", none, false);
    connect(actSwitch, &QAction::triggered, this, &CMainWindow::onSwitch);
    actUndo = make(tr("Undo"), "MenuBar/undo.png", QKeySequence::Undo, false);
    connect(actUndo, &QAction::triggered, this, &CMainWindow::onUndo);
    actRedo = make(tr("Redo"), "MenuBar/redo.png", QKeySequence::Redo, false);
    connect(actRedo, &QAction::triggered, this, &CMainWindow::onRedo);
    actPrevious = make(tr("Previous image"), "ToolBar/previous.png", none, false);
    connect(actPrevious, &QAction::triggered, this, &CMainWindow::onPreviousImage);
    actNext = make(tr("Next image"), "ToolBar/next.png", none, false);
    connect(actNext, &QAction::triggered, this, &CMainWindow::onNextImage);
    actSettings = make(tr("Preferences"), "ToolBar/about.png", none, false);
    connect(actSettings, &QAction::triggered, this, &CMainWindow::showSettings);
    actUserManual = make(tr("User Manual"), "ToolBar/about.png", none, true);
    connect(actUserManual, &QAction::triggered, this, &CMainWindow::onOpenUserManual);
    actTips = make(tr("Tips"), "Other/tip.png", none, true);
    actTips->setStatusTip(tr("Tips"));
    connect(actTips, &QAction::triggered, this, &CMainWindow::onShowTips);
    // Shares its slot with actZoomFit, but only this one has a key, a bare "[" without modifier.
    // Its counterpart "]" belongs to actOneToOne, which in the same way doubles actOriginalSize.
    actFitWindow = make(tr("Fit to Window"), "MenuBar/fit.png", QKeySequence(QStringLiteral("[")), false);
    connect(actFitWindow, &QAction::triggered, this, &CMainWindow::onZoomFit);
    actOneToOne = make(tr("1:1"), "MenuBar/originol.png", QKeySequence(QStringLiteral("]")), false);
    connect(actOneToOne, &QAction::triggered, this, &CMainWindow::onZoomOriginal);
    // The text form "Ctrl + +" as written; QKeySequence reads it as it can.
    actZoomIn = make(tr("Zoom in "), "MenuBar/zoomin.png", QKeySequence(QStringLiteral("Ctrl + +")), false);
    connect(actZoomIn, &QAction::triggered, this, &CMainWindow::onZoomDown);
    actZoomOut = make(tr("Zoom out  "), "MenuBar/zoomout.png", QKeySequence(QStringLiteral("Ctrl + -")), false);
    connect(actZoomOut, &QAction::triggered, this, &CMainWindow::onZoomUp);
    actCrop = make(tr("Crop"), "MenuBar/crop.png", QKeySequence(QStringLiteral("Shift+C")), false);
    connect(actCrop, &QAction::triggered, this, &CMainWindow::onactCrop);
    actFlickr = make(tr("Flickr"), "ToolBar/flickr.png", none, false);
    connect(actFlickr, &QAction::triggered, this, &CMainWindow::onShowFlickr);
    actFacebook = make(tr("Facebook"), "ToolBar/facebook_disabled.png", none, false);
    connect(actFacebook, &QAction::triggered, this, &CMainWindow::onShowFaceBook);
    actCreateHDR = make(tr("Create HDR"), "MenuBar/merge.png", QKeySequence(QStringLiteral("Ctrl+H")), true);
    connect(actCreateHDR, &QAction::triggered, this, &CMainWindow::onMergeHDRImage);

    // Object names as the members are called, for the window's users and tests.
    for (const auto& [action, name] : {
             // The pair type is spelled out because a loop over a braced list must deduce one
             // element type, which bare braces would not allow. The pointers are read when the
             // list is built, so this has to follow the creation of every action; one still null
             // would be dereferenced in the loop. A new action needs its own entry here to get a
             // name.
             std::pair<QAction*, const char*>{actExit, "actExit"},
             std::pair<QAction*, const char*>{actExportToPhotoshop, "actExportToPhotoshop"},
             std::pair<QAction*, const char*>{actBatch, "actBatch"},
             std::pair<QAction*, const char*>{actCheckUpdate, "actCheckUpdate"},
             std::pair<QAction*, const char*>{actAbout, "actAbout"},
             std::pair<QAction*, const char*>{actRotateClockwise, "actRotateClockwise"},
             std::pair<QAction*, const char*>{actRotateCounterClockwise, "actRotateCounterClockwise"},
             std::pair<QAction*, const char*>{actCompare, "actCompare"},
             std::pair<QAction*, const char*>{actPreviousImage, "actPreviousImage"},
             std::pair<QAction*, const char*>{actNextImage, "actNextImage"},
             std::pair<QAction*, const char*>{actMinimize, "actMinimize"},
             std::pair<QAction*, const char*>{actZoom, "actZoom"},
             std::pair<QAction*, const char*>{actPreferences, "actPreferences"},
             std::pair<QAction*, const char*>{actOnlineHelp, "actOnlineHelp"},
             std::pair<QAction*, const char*>{actZoomFit, "actZoomFit"},
             std::pair<QAction*, const char*>{actOriginalSize, "actOriginalSize"},
             std::pair<QAction*, const char*>{actOpenFile, "actOpenFile"},
             std::pair<QAction*, const char*>{actOpenFolder, "actOpenFolder"},
             std::pair<QAction*, const char*>{actRefresh, "actRefresh"},
             std::pair<QAction*, const char*>{actSave, "actSave"},
             std::pair<QAction*, const char*>{actSaveAs, "actSaveAs"},
             std::pair<QAction*, const char*>{actExport, "actExport"},
             std::pair<QAction*, const char*>{actRotateRight, "actRotateRight"},
             std::pair<QAction*, const char*>{actRotateLeft, "actRotateLeft"},
             std::pair<QAction*, const char*>{actSwitch, "actSwitch"},
             std::pair<QAction*, const char*>{actUndo, "actUndo"},
             std::pair<QAction*, const char*>{actRedo, "actRedo"},
             std::pair<QAction*, const char*>{actPrevious, "actPrevious"},
             std::pair<QAction*, const char*>{actNext, "actNext"},
             std::pair<QAction*, const char*>{actSettings, "actSettings"},
             std::pair<QAction*, const char*>{actUserManual, "actUserManual"},
             std::pair<QAction*, const char*>{actTips, "actTips"},
             std::pair<QAction*, const char*>{actFitWindow, "actFitWindow"},
             std::pair<QAction*, const char*>{actOneToOne, "actOneToOne"},
             std::pair<QAction*, const char*>{actZoomIn, "actZoomIn"},
             std::pair<QAction*, const char*>{actZoomOut, "actZoomOut"},
             std::pair<QAction*, const char*>{actCrop, "actCrop"},
             std::pair<QAction*, const char*>{actFlickr, "actFlickr"},
             std::pair<QAction*, const char*>{actFacebook, "actFacebook"},
             std::pair<QAction*, const char*>{actCreateHDR, "actCreateHDR"},
         })
        action->setObjectName(QLatin1String(name));

    // Takes the window's own undo and redo flags from the actions, so the two cannot start out
    // different. Both were made disabled above, so both flags begin as false.
    m_bUndoEnabled = actUndo->isEnabled();
    m_bRedoEnabled = actRedo->isEnabled();
}

// Adding an action to a menu of the bar is also what makes its shortcut work in the window. The
// menu shows the action's own state, so disabling an action greys its item and stops its key
// together. Items appear in the order they are added.
void CMainWindow::createMenus()
{
    // With the 2 pixels of padding above and below set next, an item has 27 - 4 = 23 pixels left
    // for its text.
    menuBar()->setFixedHeight(27);
    // Items taller than the bar go to its overflow button: keep their
    // padding within the 27 pixels whatever the font.
    menuBar()->setStyleSheet(QStringLiteral("QMenuBar::item{padding: 2px 10px;}"));
    // The menu bar owns the menus it creates; fileMenu and the other three members only point to
    // them.
    fileMenu = menuBar()->addMenu(tr("File"));
    fileMenu->addAction(actCreateHDR);
    fileMenu->addAction(actOpenFile);
    fileMenu->addAction(actSave);
    fileMenu->addAction(actSaveAs);
    // Preferences are otherwise reachable nowhere.
    fileMenu->addAction(actPreferences);
    fileMenu->addAction(actExit);
    processingMenu = menuBar()->addMenu(tr("Processing"));
    processingMenu->addAction(actCrop);
    processingMenu->addAction(actRotateRight);
    processingMenu->addAction(actRotateLeft);
    processingMenu->addAction(actFitWindow);
    processingMenu->addAction(actOneToOne);
    processingMenu->addAction(actUndo);
    processingMenu->addAction(actRedo);
    // The before/after comparison is otherwise reachable nowhere.
    processingMenu->addAction(actCompare);
    batchMenu = menuBar()->addMenu(tr("Batch"));
    batchMenu->addAction(actBatch);
    helpMenu = menuBar()->addMenu(tr("Help"));
    helpMenu->addAction(actCheckUpdate);
    helpMenu->addAction(actOnlineHelp);
    helpMenu->addAction(actAbout);
}

// The buttons call the slots directly, not through the actions. Disabling actSave, for instance,
// leaves the Save button clickable, so whoever changes the control states must switch the button
// as well.
void CMainWindow::createToolBar()
{
    pushButton_MergeHDR->setStatusTip(tr("Creat HDR"));
    connect(pushButton_MergeHDR, &QPushButton::clicked, this, &CMainWindow::onMergeHDRImage);
    pushButton_OpenFile->setStatusTip(tr("Open a File"));
    connect(pushButton_OpenFile, &QPushButton::clicked, this, &CMainWindow::onOpenFile);
    pushButton_Share->setStatusTip(tr("Share"));
    connect(pushButton_Share, &QPushButton::clicked, this, &CMainWindow::onShare);
    pushButton_ToolbarExport->setStatusTip(tr("Save"));
    // Despite the widget's name this is plain Save, the slot of actSave; the action named
    // actExport goes to onsaveFileAs instead.
    connect(pushButton_ToolbarExport, &QPushButton::clicked, this, &CMainWindow::onsaveFile);
    pushButton_ToolbarSaveAs->setStatusTip(tr("Save As"));
    connect(pushButton_ToolbarSaveAs, &QPushButton::clicked, this, &CMainWindow::onsaveFileAs);
    pushButton_ToolbarBatch->setStatusTip(tr("Batch"));
    connect(pushButton_ToolbarBatch, &QPushButton::clicked, this, &CMainWindow::onBatch);
    pushButton_help->setStatusTip(tr("Help"));
    // Leads to the same slot as actOnlineHelp, not to the user manual, which has its own slot.
    connect(pushButton_help, &QPushButton::clicked, this, &CMainWindow::onHomePage);
}

// Gives the bottom bar the same slots as the Processing menu's crop, rotate, fit, 1:1, undo and
// redo. As with the tool bar, the buttons' enabled state is independent of the actions.
void CMainWindow::createStatusBarButtons()
{
    connect(pButton_Crop, &QPushButton::clicked, this, &CMainWindow::onactCrop);
    connect(pButton_Clockwise, &QPushButton::clicked, this, &CMainWindow::onRotateClockwise);
    connect(pButton_CounterClockwise, &QPushButton::clicked, this, &CMainWindow::onRotateCounterClockwise);
    connect(pButton_FixImage, &QPushButton::clicked, this, &CMainWindow::onZoomFit);
    connect(pButton_1to1image, &QPushButton::clicked, this, &CMainWindow::onZoomOriginal);
    connect(pButton_undo, &QPushButton::clicked, this, &CMainWindow::onUndo);
    connect(pButton_redo, &QPushButton::clicked, this, &CMainWindow::onRedo);
    connect(pButton_ZoomUP, &QPushButton::clicked, this, &CMainWindow::onZoomUp);
    connect(pButton_ZoomDown, &QPushButton::clicked, this, &CMainWindow::onZoomDown);
    // Lets the window's eventFilter see the slider's events before the slider handles them.
    horizontalSlider_statusbar->installEventFilter(this);
    // valueChanged is emitted for every change of value, also one made by code. Moving the slider
    // merely to show a zoom factor would therefore call onSetZoomValue too, which is why
    // setZoomSliderPosition exists beside it.
    connect(horizontalSlider_statusbar, &QSlider::valueChanged, this, &CMainWindow::onSetZoomValue);
    // No picture is open yet, so the name field starts from an empty name, set through the same
    // method that later shows real ones.
    setStatusFileName(QString());
}

// Reached from both the Batch action and the tool bar button. The dialog is used without a null
// check, so it must exist before the first click or Ctrl+B can arrive.
void CMainWindow::onBatch()
{
    // One dialog object serves every opening, so it is reset before it is shown again.
    m_pBatchDlg->resetDialog();
    // Blocks here until the dialog is closed, but its event loop keeps running, so the window's
    // timers and other slots can still be called meanwhile.
    m_pBatchDlg->exec();
}

