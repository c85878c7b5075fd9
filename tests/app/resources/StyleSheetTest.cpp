// The program's style sheet: plain ASCII (start-up reads it as Latin-1), every
// picture it names exists, and Qt takes it without a single warning.

#include "ResourceTestSetup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Global because a Qt message handler is a plain function pointer and cannot carry a list of its
// own.
QStringList g_messages;

// Keeps warnings and worse; debug and info messages are dropped. While installed it passes nothing
// on to the previous handler, so kept texts show up only in the test's final check.
void collect(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    // The offscreen platform's own notes ("This plugin does not support ...")
    // are not about the style sheet.
    if (type != QtDebugMsg && type != QtInfoMsg && !msg.startsWith(QLatin1String("This plugin does not support")))
        g_messages << msg;
}

// An unopenable sheet and an empty one both give an empty array.
QByteArray readStyleSheet()
{
    QFile f(QStringLiteral(":/res/brivane/StyleSheets/brivane.qss"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class StyleSheet : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { registerResourceTrees(); }
};

TEST_F(StyleSheet, IsAsciiAndNamesOnlyExistingPictures)
{
    const QByteArray bytes = readStyleSheet();
    ASSERT_FALSE(bytes.isEmpty());
    // The cast matters where char is signed: byte 0xC3 would be negative there and pass as less
    // than 128.
    for (char c : bytes)
        ASSERT_TRUE(static_cast<unsigned char>(c) < 128) << "non-ASCII byte in brivane.qss";
    const QString text = QString::fromLatin1(bytes);
    // Takes the path with or without double quotes: url(":/a.png") and url( :/a.png ) both lead to
    // ":/a.png". In the unquoted form the capture can end in spaces, hence the trimmed() below.
    QRegularExpression url(QStringLiteral("url\\(\\s*\"?([^\")]*)\"?\\s*\\)"));
    int count = 0;
    for (auto it = url.globalMatch(text); it.hasNext(); ++count) {
        const QString path = it.next().captured(1).trimmed();
        EXPECT_TRUE(QFile::exists(path)) << qPrintable(path);
    }
    // Guards against a pattern that matches nothing, which would leave no path checked.
    EXPECT_GT(count, 0);
}

TEST_F(StyleSheet, InstallsAndStylesEveryKindOfWidgetWithoutWarnings)
{
    g_messages.clear();
    // Installed before the sheet is set, so that complaints from parsing it are collected as well
    // as those from painting.
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    qApp->setStyleSheet(QString::fromLatin1(readStyleSheet()));
    {
        // The widgets live in a block of their own: they are destroyed while the handler is still
        // in place and before the sheet is taken off.
        QMainWindow window;
        QMenu* menu = window.menuBar()->addMenu(QStringLiteral("File"));
        menu->addAction(QIcon(QStringLiteral(":/res/brivane/Images/MenuBar/save.png")), QStringLiteral("Save"));
        menu->addSeparator();
        menu->addAction(QStringLiteral("Exit"))->setEnabled(false);
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("sRGB"), QStringLiteral("Adobe RGB")});
        layout->addWidget(combo);
        layout->addWidget(new QLineEdit(QStringLiteral("text")));
        auto* slider = new QSlider(Qt::Horizontal);
        layout->addWidget(slider);
        auto* list = new QListWidget;
        // More rows than the list can show in a 500 pixel high window, so its scroll bar is styled
        // too.
        for (int i = 0; i < 40; ++i)
            list->addItem(QStringLiteral("item %1").arg(i));
        layout->addWidget(list);
        layout->addWidget(new QCheckBox(QStringLiteral("check")));
        layout->addWidget(new QPushButton(QStringLiteral("push")));
        auto* bar = new QProgressBar;
        bar->setValue(40);
        layout->addWidget(bar);
        auto* tabs = new QTabWidget;
        tabs->addTab(new QLabel(QStringLiteral("page")), QStringLiteral("tab"));
        layout->addWidget(tabs);
        auto* area = new QScrollArea;
        auto* tall = new QLabel(QStringLiteral("tall"));
        // Larger than the window both ways, which gives the scroll area a horizontal and a
        // vertical bar.
        tall->setMinimumSize(600, 1200);
        area->setWidget(tall);
        layout->addWidget(area);
        window.setCentralWidget(central);
        window.resize(400, 500);
        window.show();
        window.setToolTip(QStringLiteral("tip"));
        // grab() renders the window with its children into a pixmap, so the rules are applied to
        // each visible widget without a real screen.
        const QPixmap shot = window.grab();
        EXPECT_FALSE(shot.isNull());
        menu->popup(QPoint(10, 10));
        EXPECT_FALSE(menu->grab().isNull());
        menu->hide();

        QFileDialog dialog(nullptr, QStringLiteral("Open"), QDir::tempPath());
        // A native dialog would ignore the sheet; Qt's own is built from widgets.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.show();
        EXPECT_FALSE(dialog.grab().isNull());
        dialog.hide();
    }
    // The application object is shared with later tests, so sheet and handler are put back before
    // the result is judged.
    qApp->setStyleSheet(QString());
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_messages.isEmpty()) << qPrintable(g_messages.join(QLatin1Char('\n')));
}

} // namespace
