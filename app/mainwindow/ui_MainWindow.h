/*
 * Builds the main window's widget tree: a row holding the left tool bar column, the picture area
 * and a column for further panels, with the bottom bar under that row. setupUi works from the
 * outside in, using toolButton, barButton and zoomButton for the buttons, whose looks come from
 * style sheets with one picture per state. Some layouts are left empty as places for the window to
 * fill. No signal is connected here, so the window does that after setupUi, through the public
 * pointers. retranslateUi runs last because it uses the widgets made before it.
 */
#pragma once

// The main window's form, written by hand in the shape uic gives forms
// (object names are what the window, its tests and the style sheet look
// widgets up by). Left tool bar, picture area row and the bottom bar.

#include "ElidingLabel.h"

#include <QCoreApplication>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

QT_BEGIN_NAMESPACE

class Ui_MainWindow
{
public:
    // The pointers are null until setupUi has run. They own nothing: the widgets belong to the
    // window through their parents, so they must not be deleted through this class and go invalid
    // with the window.
    QWidget* m_pCentralWidget = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QVBoxLayout* m_hScrollLayout = nullptr;
    QWidget* leftToolBarWidget = nullptr;
    QPushButton* pushButton_MergeHDR = nullptr;
    QPushButton* pushButton_OpenFile = nullptr;
    QPushButton* pushButton_ToolbarBatch = nullptr;
    QPushButton* pushButton_ToolbarExport = nullptr;
    QPushButton* pushButton_ToolbarSaveAs = nullptr;
    QPushButton* pushButton_Share = nullptr;
    QPushButton* pushButton_help = nullptr;
    QWidget* widget_Leftdown = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* m_horizontalLayout = nullptr;
    // Gets no widget in setupUi. It marks the spot in the middle of the window where content is
    // added later.
    QGridLayout* gridLayout = nullptr;
    // Also empty after setupUi. An empty layout claims no width, so the middle area reaches the
    // window's right edge until a widget is put in here.
    QHBoxLayout* m_AlgorithmsWidgetLayout = nullptr;
    QWidget* widget_status = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    ElidingLabel* label_ImageName = nullptr;
    QHBoxLayout* horizontalLayout_12 = nullptr;
    QHBoxLayout* horizontalLayout_rotate = nullptr;
    QPushButton* pButton_Crop = nullptr;
    QPushButton* pButton_CounterClockwise = nullptr;
    QPushButton* pButton_Clockwise = nullptr;
    QPushButton* pButton_FixImage = nullptr;
    QPushButton* pButton_1to1image = nullptr;
    QPushButton* pButton_undo = nullptr;
    QPushButton* pButton_redo = nullptr;
    QPushButton* pButton_ZoomDown = nullptr;
    QSlider* horizontalSlider_statusbar = nullptr;
    QPushButton* pButton_ZoomUP = nullptr;
    QPushButton* pushButton_drag_window = nullptr;

    void setupUi(QMainWindow* MainWindow)
    {
        if (MainWindow->objectName().isEmpty())
            MainWindow->setObjectName(QStringLiteral("MainWindow"));
        MainWindow->resize(1100, 764);
        // The minimum height has to hold the fixed parts: 560 for the tool bar plus 37 for the
        // bottom bar is 597, just under 600. The minimum width serves the bottom bar, whose centre
        // group alone takes 803 pixels.
        MainWindow->setMinimumSize(1100, 600);
        MainWindow->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
        QFont windowFont(QStringLiteral("Lucida Grande"));
        windowFont.setStyleStrategy(QFont::PreferAntialias);
        MainWindow->setFont(windowFont);
        MainWindow->setWindowIcon(QIcon(QStringLiteral(":/res/brivane/Images/Other/logo.ico")));

        m_pCentralWidget = new QWidget(MainWindow);
        m_pCentralWidget->setObjectName(QStringLiteral("m_pCentralWidget"));
        // Child widgets without a font of their own inherit this one, so the 12 points apply to
        // what is inside the central widget and not to the window itself.
        QFont centralFont(QStringLiteral("Lucida Grande"), 12);
        centralFont.setStyleStrategy(QFont::PreferAntialias);
        m_pCentralWidget->setFont(centralFont);

        verticalLayout_4 = new QVBoxLayout(m_pCentralWidget);
        verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
        verticalLayout_4->setSpacing(0);
        verticalLayout_4->setContentsMargins(0, 0, 0, 0);

        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);

        // Left column: the tool bar, a filler under it, later the strip.
        m_hScrollLayout = new QVBoxLayout();
        m_hScrollLayout->setObjectName(QStringLiteral("m_hScrollLayout"));
        m_hScrollLayout->setSpacing(0);

        // The buttons in this widget are placed by coordinates and not by a layout, so it must
        // keep its size. The lowest one starts at y = 470 and ends at 516, inside the 560.
        leftToolBarWidget = new QWidget(m_pCentralWidget);
        leftToolBarWidget->setObjectName(QStringLiteral("leftToolBarWidget"));
        leftToolBarWidget->setFixedSize(80, 560);
        leftToolBarWidget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        // The #leftToolBarWidget selector limits the picture to this widget. A sheet without a
        // selector would also apply to the child buttons.
        leftToolBarWidget->setStyleSheet(QStringLiteral(
            "QWidget#leftToolBarWidget{background-image: url(:/res/brivane/Images/LeftToolBar/leftbar_bg.png);}"));
        // x = 17 centres a 45 pixel button in the 80 pixel bar, as (80 - 45) / 2 = 17.5. The
        // save-as button alone stands at 20.
        pushButton_MergeHDR = toolButton(leftToolBarWidget, "pushButton_MergeHDR", "hdrmerge", 17, 28);
        pushButton_OpenFile = toolButton(leftToolBarWidget, "pushButton_OpenFile", "openfile", 17, 98);
        pushButton_ToolbarBatch = toolButton(leftToolBarWidget, "pushButton_ToolbarBatch", "batch", 17, 170);
        pushButton_ToolbarExport = toolButton(leftToolBarWidget, "pushButton_ToolbarExport", "export", 17, 252);
        pushButton_ToolbarSaveAs = toolButton(leftToolBarWidget, "pushButton_ToolbarSaveAs", "saveAs", 20, 320);
        pushButton_Share = toolButton(leftToolBarWidget, "pushButton_Share", "share", 17, 390);
        pushButton_help = toolButton(leftToolBarWidget, "pushButton_help", "help", 17, 470);
        m_hScrollLayout->addWidget(leftToolBarWidget);

        // Takes the height the tool bar leaves over. With no menu bar or the like in the window,
        // that is 764 - 37 - 560 = 167 pixels at the starting size and 3 at the minimum height.
        widget_Leftdown = new QWidget(m_pCentralWidget);
        widget_Leftdown->setObjectName(QStringLiteral("widget_Leftdown"));
        widget_Leftdown->setFixedWidth(80);
        widget_Leftdown->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        widget_Leftdown->setStyleSheet(QStringLiteral(
            "QWidget#widget_Leftdown{background-image: url(:/res/brivane/Images/LeftToolBar/background.png);}"));
        m_hScrollLayout->addWidget(widget_Leftdown);
        horizontalLayout->addLayout(m_hScrollLayout);

        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        m_horizontalLayout = new QHBoxLayout();
        m_horizontalLayout->setObjectName(QStringLiteral("m_horizontalLayout"));
        m_horizontalLayout->setSpacing(0);
        // The gap is 2 pixels on the tool bar side and 5 on the other three, and it surrounds
        // whatever is put into gridLayout.
        m_horizontalLayout->setContentsMargins(2, 5, 5, 5);
        gridLayout = new QGridLayout();
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setSpacing(0);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        m_horizontalLayout->addLayout(gridLayout);
        verticalLayout->addLayout(m_horizontalLayout);
        horizontalLayout->addLayout(verticalLayout);

        // Added to the row after the picture area, because the order of adding is the order from
        // left to right.
        m_AlgorithmsWidgetLayout = new QHBoxLayout();
        m_AlgorithmsWidgetLayout->setObjectName(QStringLiteral("m_AlgorithmsWidgetLayout"));
        m_AlgorithmsWidgetLayout->setSpacing(0);
        horizontalLayout->addLayout(m_AlgorithmsWidgetLayout);
        verticalLayout_4->addLayout(horizontalLayout);

        // The bottom bar.
        widget_status = new QWidget(m_pCentralWidget);
        widget_status->setObjectName(QStringLiteral("widget_status"));
        widget_status->setFixedHeight(37);
        widget_status->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        widget_status->setStyleSheet(QStringLiteral(
            "QWidget#widget_status{background-image: url(:/res/brivane/Images/StatusBar/background.png.png);}"));
        // Built on widget_status itself, so the bar's contents are laid out inside its 37 pixels:
        // 4 of top margin, then room for the 29 pixel buttons.
        horizontalLayout_2 = new QHBoxLayout(widget_status);
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setContentsMargins(0, 4, 0, 0);
        horizontalLayout_2->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));

        label_ImageName = new ElidingLabel(widget_status);
        label_ImageName->setObjectName(QStringLiteral("label_ImageName"));
        label_ImageName->setFixedHeight(29);
        label_ImageName->setFrameShadow(QFrame::Raised);
        label_ImageName->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);\nfont: 9pt \"Arial\";"));
        // The name takes the room left of the centred buttons, as much as
        // the spacer right of them gets: a long name is cut only when the
        // window is too narrow to show it.
        // At the narrowest window still some 24 characters.
        label_ImageName->setMinimumWidth(160);
        horizontalLayout_2->addWidget(label_ImageName, 1);
        // Has no stretch factor, so it stays at its 20 pixels while the name label and the spacer
        // right of the buttons, with factor 1 each, divide the spare width.
        horizontalLayout_2->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        horizontalLayout_2->addLayout(new QVBoxLayout()); // the empty column

        // The centre group has a fixed width: 72 for crop, a gap of 20, 4 x 84 = 336 for the next
        // four buttons, 20 + 2 x 76 = 172 for undo and redo, and 10 + 36 + 121 + 36 = 203 for
        // zoom. That makes 803, so a window 1100 wide has 297 left for the name, the spacers and
        // the corner. A wider or an additional button comes out of that rest.
        horizontalLayout_12 = new QHBoxLayout();
        horizontalLayout_12->setObjectName(QStringLiteral("horizontalLayout_12"));
        horizontalLayout_12->setSpacing(20);
        pButton_Crop = barButton(widget_status, "pButton_Crop", "cut", 72);
        horizontalLayout_12->addWidget(pButton_Crop);

        horizontalLayout_rotate = new QHBoxLayout();
        horizontalLayout_rotate->setObjectName(QStringLiteral("horizontalLayout_rotate"));
        horizontalLayout_rotate->setSpacing(0);
        pButton_CounterClockwise = barButton(widget_status, "pButton_CounterClockwise", "CounterClockwise", 84);
        pButton_Clockwise = barButton(widget_status, "pButton_Clockwise", "Rotate", 84);
        pButton_FixImage = barButton(widget_status, "pButton_FixImage", "fix", 84);
        pButton_1to1image = barButton(widget_status, "pButton_1to1image", "1-1", 84);
        horizontalLayout_rotate->addWidget(pButton_CounterClockwise);
        horizontalLayout_rotate->addWidget(pButton_Clockwise);
        horizontalLayout_rotate->addWidget(pButton_FixImage);
        horizontalLayout_rotate->addWidget(pButton_1to1image);

        // Undo and redo sit in a row of their own only to get the 20 pixel left margin, since
        // horizontalLayout_rotate has no spacing. zoomRow does the same with 10.
        auto* undoRow = new QHBoxLayout();
        undoRow->setSpacing(0);
        undoRow->setContentsMargins(20, 0, 0, 0);
        pButton_undo = barButton(widget_status, "pButton_undo", "undo", 76);
        pButton_redo = barButton(widget_status, "pButton_redo", "redo", 76);
        undoRow->addWidget(pButton_undo);
        undoRow->addWidget(pButton_redo);
        horizontalLayout_rotate->addLayout(undoRow);

        auto* zoomRow = new QHBoxLayout();
        zoomRow->setSpacing(0);
        zoomRow->setContentsMargins(10, 0, 0, 0);
        pButton_ZoomDown = zoomButton(widget_status, "pButton_ZoomDown",
                                      QStringLiteral(":/res/brivane/Images/StatusBar/Zoom/zoom_down.png"),
                                      QStringLiteral(":/res/brivane/Images/StatusBar/Zoom/zoom_down_disabled.png"));
        zoomRow->addWidget(pButton_ZoomDown);
        // The column exists for its top margin, which moves the 15 pixel slider down against the
        // taller zoom buttons beside it.
        auto* sliderColumn = new QVBoxLayout();
        sliderColumn->setContentsMargins(0, 6, 0, 0);
        horizontalSlider_statusbar = new QSlider(Qt::Horizontal, widget_status);
        horizontalSlider_statusbar->setObjectName(QStringLiteral("horizontalSlider_statusbar"));
        horizontalSlider_statusbar->setFixedSize(121, 15);
        horizontalSlider_statusbar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The range must come before the value. A new slider runs from 0 to 99 and would clamp 100
        // to 99.
        horizontalSlider_statusbar->setRange(1, 200);
        // The handle is 12 pixels wide on a 121 pixel groove, so it travels 109 pixels for 199
        // steps: one pixel of dragging is nearly 2 values.
        horizontalSlider_statusbar->setValue(100);
        // Without focus the slider does not take the arrow keys after a drag, and they stay with
        // the widget that had them.
        horizontalSlider_statusbar->setFocusPolicy(Qt::NoFocus);
        const QString algo = QStringLiteral(":/res/brivane/Images/Algorightm/");
        // A single arg() fills all six places, as it replaces each occurrence of %1. In both the
        // groove and the handle group the disabled rule comes last, so it wins over the rules
        // before it.
        horizontalSlider_statusbar->setStyleSheet(QStringLiteral(
            "QSlider::groove:horizontal{height:15px; border:0px; background-image:url(%1slider_back.png);}"
            "QSlider::groove:horizontal:disabled{background-image:url(%1sliderback_disabled.png);}"
            "QSlider::handle:horizontal{width:12px; height:15px; margin:0px; border:0px; background-image:url(%1slider_default.png);}"
            "QSlider::handle:horizontal:hover{background-image:url(%1slider_hover.png);}"
            "QSlider::handle:horizontal:pressed{background-image:url(%1slider_pressed.png);}"
            "QSlider::handle:horizontal:disabled{background-image:url(%1handle_disbled.png);}").arg(algo));
        sliderColumn->addWidget(horizontalSlider_statusbar);
        zoomRow->addLayout(sliderColumn);
        pButton_ZoomUP = zoomButton(widget_status, "pButton_ZoomUP",
                                    QStringLiteral(":/res/brivane/Images/StatusBar/Zoom/zoom_up.png"),
                                    QStringLiteral(":/res/brivane/Images/StatusBar/Zoom/zoom_up_disabled.png"));
        zoomRow->addWidget(pButton_ZoomUP);
        horizontalLayout_rotate->addLayout(zoomRow);
        horizontalLayout_12->addLayout(horizontalLayout_rotate);
        horizontalLayout_2->addLayout(horizontalLayout_12);
        horizontalLayout_2->addItem(new QSpacerItem(10, 60, QSizePolicy::Expanding, QSizePolicy::Minimum));
        // addItem has no stretch parameter, so the factor is set afterwards by index. This has to
        // stay directly behind the addItem call: once the corner column is added, count() - 1
        // means that column.
        horizontalLayout_2->setStretch(horizontalLayout_2->count() - 1, 1);

        auto* cornerColumn = new QVBoxLayout();
        cornerColumn->setContentsMargins(0, 20, 0, 0);
        pushButton_drag_window = new QPushButton(widget_status);
        pushButton_drag_window->setObjectName(QStringLiteral("pushButton_drag_window"));
        pushButton_drag_window->setFixedSize(17, 18);
        pushButton_drag_window->setStyleSheet(QStringLiteral(
            "QPushButton{border:0px; background-image: url(:/res/brivane/Images/StatusBar/drag_window.png);}"));
        cornerColumn->addWidget(pushButton_drag_window);
        horizontalLayout_2->addLayout(cornerColumn);
        verticalLayout_4->addWidget(widget_status);

        // The window takes ownership of the central widget here and deletes it with itself, and
        // with it all that was built above.
        MainWindow->setCentralWidget(m_pCentralWidget);
        retranslateUi(MainWindow);
    }

    void retranslateUi(QMainWindow* MainWindow)
    {
        MainWindow->setWindowTitle(QCoreApplication::translate("MainWindow", "MainWindow"));
        // Clears the captions so that no text is drawn over the pictures. All of these pointers
        // are used without a check, which is why a button added to the list must be created in
        // setupUi first.
        for (QPushButton* b : {pushButton_MergeHDR, pushButton_OpenFile, pushButton_ToolbarBatch,
                               pushButton_ToolbarExport, pushButton_ToolbarSaveAs, pushButton_Share,
                               pushButton_help, pButton_Crop, pButton_CounterClockwise, pButton_Clockwise,
                               pButton_FixImage, pButton_1to1image, pButton_undo, pButton_redo,
                               pButton_ZoomDown, pButton_ZoomUP, pushButton_drag_window})
            b->setText(QString());
        // A filler until the window sets an image name. Calling retranslateUi later, for a
        // language change, overwrites the name, and the window then has to set it again.
        label_ImageName->setText(QCoreApplication::translate("MainWindow", "TextLabel"));
    }

private:
    // One background picture per state: <stem>_default/_hover/_pressed/_disabled.png.
    static QString stateSheet(const QString& folder, const QString& stem)
    {
        // For the folder ":/res/brivane/Images/StatusBar/" and the stem "undo" the first rule
        // names ":/res/brivane/Images/StatusBar/undo_default.png". The rule order matters: a
        // pressed button is usually hovered too, and the later rule wins. The two-argument arg()
        // fills both markers in one pass, so a percent sign in the folder is not taken for a
        // marker.
        return QStringLiteral(
                   "QPushButton{border:0px; background-image: url(%1%2_default.png);}"
                   "QPushButton:hover{background-image: url(%1%2_hover.png);}"
                   "QPushButton:pressed{background-image: url(%1%2_pressed.png);}"
                   "QPushButton:disabled{background-image: url(%1%2_disabled.png);}")
            .arg(folder, stem);
    }

    // Places the button at fixed coordinates inside the parent, so it suits only a parent without
    // a layout. The stem must have all four state pictures in the LeftToolBar folder.
    static QPushButton* toolButton(QWidget* parent, const char* name, const char* stem, int x, int y)
    {
        auto* b = new QPushButton(parent);
        // QLatin1String reads each byte as one character, so names and stems have to be plain
        // ASCII or Latin-1. Lookups by object name depend on the exact spelling.
        b->setObjectName(QLatin1String(name));
        b->setGeometry(x, y, 45, 46);
        b->setStyleSheet(stateSheet(QStringLiteral(":/res/brivane/Images/LeftToolBar/"), QLatin1String(stem)));
        return b;
    }

    // Sets a size but no position: until the caller adds the button to a layout it lies in the
    // parent's top left corner. The height is fixed at 29 for the whole bar, and the width comes
    // from the caller.
    static QPushButton* barButton(QWidget* parent, const char* name, const char* stem, int width)
    {
        auto* b = new QPushButton(parent);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(width, 29);
        b->setStyleSheet(stateSheet(QStringLiteral(":/res/brivane/Images/StatusBar/"), QLatin1String(stem)));
        return b;
    }

    // The zoom buttons: one picture for the first three states, its
    // "_disabled" twin when disabled.
    static QPushButton* zoomButton(QWidget* parent, const char* name, const QString& picture,
                                   const QString& disabledPicture)
    {
        auto* b = new QPushButton(parent);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(36, 29);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Takes complete picture paths, unlike stateSheet, which builds them from a stem. With no
        // hover or pressed rule, the first rule covers those states as well, so the button looks
        // the same when clicked.
        b->setStyleSheet(QStringLiteral("QPushButton{border:0px; background-image: url(%1);}"
                                        "QPushButton:disabled{background-image: url(%2);}")
                             .arg(picture, disabledPicture));
        return b;
    }
};

namespace Ui {
// The empty subclass lets the window's own class be called MainWindow too, since the form's name
// stays inside the Ui namespace.
class MainWindow : public Ui_MainWindow {};
} // namespace Ui

QT_END_NAMESPACE
