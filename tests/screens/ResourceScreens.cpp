// Pictures put together the way their windows put them together, before the
// windows exist: the message box, the painted progress bar, a slider.

#include "Screens.h"

#include <QImage>
#include <QPainter>

namespace {

QImage load(const QString& path)
{
    return QImage(QStringLiteral(":/res/") + path);
}

} // namespace

BRIVANE_SCREEN(messageBox, "resources_message_box_yes_no")
{
    // background, the message picture at the top, Yes and No
    // centred 50 pixels apart in the 33 pixels below.
    QImage img = load(QStringLiteral("brivane/Images/WarningDlg/background.png")).convertToFormat(QImage::Format_RGB32);
    QPainter p(&img);
    p.drawImage(0, 0, load(QStringLiteral("brivane/Images/WarningDlg/warning_overwrite.png")));
    const int x = (354 - 67 * 2 - 50) / 2, y = 114 + (33 - 23) / 2;
    p.drawImage(x, y, load(QStringLiteral("brivane/Images/WarningDlg/btnYes_hover.png")));
    p.drawImage(x + 67 + 50, y, load(QStringLiteral("brivane/Images/WarningDlg/btnNo_default.png")));
    return img;
}

BRIVANE_SCREEN(progressBars, "resources_progress_bar")
{
    // The batch progress bar at 0, 37, 50 and 100 percent (2.66 pixels a percent).
    QImage img(310, 4 * 30 + 10, QImage::Format_RGB32);
    img.fill(QColor(50, 50, 50));
    QPainter p(&img);
    const QImage bg = load(QStringLiteral("brivane/Images/batchWidget/progressBar/progressBar_bg.png"));
    const QImage left = load(QStringLiteral("brivane/Images/batchWidget/progressBar/progressBar_left.png"));
    const QImage mid = load(QStringLiteral("brivane/Images/batchWidget/progressBar/progressing.png"));
    const QImage right = load(QStringLiteral("brivane/Images/batchWidget/progressBar/progressBar_right.png"));
    const int percents[] = {0, 37, 50, 100};
    for (int i = 0; i < 4; ++i) {
        const int y = 10 + i * 30;
        p.drawImage(10, y, bg);
        if (percents[i] <= 0)
            continue;
        const int filled = int(percents[i] * 2.66);
        p.drawImage(10, y, left);
        p.drawImage(QRect(10 + 12, y, filled, 24), mid);
        p.drawImage(10 + 12 + filled, y, right);
    }
    return img;
}

BRIVANE_SCREEN(cancelNotice, "resources_batch_cancelled_notice")
{
    // Message 14 over a light window: its soft edge must not show holes.
    QImage img(300, 170, QImage::Format_RGB32);
    img.fill(QColor(200, 200, 200));
    QPainter p(&img);
    p.drawImage(23, 21, load(QStringLiteral("brivane/Images/WarningDlg/warning_batchcancelled.png")));
    return img;
}

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

BRIVANE_SCREEN(styleSheet, "resources_style_sheet_widgets")
{
    // Plain widgets under the program's style sheet (installed by main).
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    window.menuBar()->addMenu(QStringLiteral("Processing"));
    window.menuBar()->addMenu(QStringLiteral("Help"));
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("Adobe RGB"), QStringLiteral("sRGB")});
    layout->addWidget(combo);
    layout->addWidget(new QLineEdit(QStringLiteral("IMG_0001.JPG")));
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setValue(40);
    layout->addWidget(slider);
    auto* list = new QListWidget;
    for (int i = 1; i <= 30; ++i)
        list->addItem(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
    list->setCurrentRow(2);
    layout->addWidget(list);
    layout->addWidget(new QLabel(QStringLiteral("A label")));
    layout->addWidget(new QPushButton(QStringLiteral("A push button")));
    auto* bar = new QProgressBar;
    bar->setValue(60);
    layout->addWidget(bar);
    window.setCentralWidget(central);
    window.resize(320, 420);
    window.show();
    return window.grab().toImage();
}
