// A value typed into a box and not finished with Return, in the main window
// over a real engine client: the keys that undo, redo and open, and closing
// the window, each find it taken as one step first, so nothing the user did
// is lost and the unsaved question is asked.
#include "CAlgorithmWidget.h"
#include "ModalDialogScript.h"
#include "RealClientWindow.h"
#include "ScriptedFileDialogs.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QTest>

namespace {

const QString kTypedKart = QStringLiteral(BRIVANE_TEST_DATA_DIR "/kart_green_400x266.jpg");

class TypedValueOverClient : public RealClientWindowTest
{
protected:
    // The photo opened through the window, shown, the window idle and active
    // (the window's keys need an active window).
    [[nodiscard]] bool openPhoto()
    {
        if (!showWindow())
            return false;
        window().activateWindow();
        if (!QTest::qWaitForWindowActive(&window()))
            return false;
        window().openFile(kTypedKart);
        return waitFor(QStringLiteral("updatePreview"), -1)
               && waitUntil([&] { return window().actSave->isEnabled() && !window().isBusy(); })
               && waitForShown(QSize(400, 266)) && waitUntilIdle();
    }
    CAlgorithmWidget* panel() { return window().algorithmWidget(); }

    // The user types a number over the box's text, without Return.
    static void typeOver(QLineEdit* box, const QString& text)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
    }
    // A key as the user presses it: on the widget that has the focus.
    static void press(const QKeySequence& key)
    {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        const int combined = key[0];
        QTest::keyClick(focused, Qt::Key(combined & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask));
    }
    QKeySequence redoKey() { return window().actRedo->shortcuts().value(0); }

    ScriptedFileDialogs dialogs;
    ModalDialogScript script;
};

TEST_F(TypedValueOverClient, AHalfTypedValueIsOneStepBeforeUndoOpenAndClose)
{
    ASSERT_TRUE(openPhoto());
    CAlgorithmWidget* p = panel();
    QSlider* contrast = p->horizontalSlider_9;
    QSlider* saturation = p->horizontalSlider_10;

    typeOver(p->lineEdit_9, QStringLiteral("20"));
    QTest::keyClick(p->lineEdit_9, Qt::Key_Return);
    ASSERT_EQ(contrast->value(), 20);
    ASSERT_EQ(p->historySize(), 1);

    // Saturation typed, no Return: Ctrl+Z takes it as a step of its own and
    // undoes that step. The contrast edit stays, Redo offers the saturation.
    typeOver(p->lineEdit_10, QStringLiteral("30"));
    ASSERT_EQ(saturation->value(), 0);
    press(QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(saturation->value(), 0);
    EXPECT_EQ(contrast->value(), 20);
    EXPECT_EQ(p->historySize(), 2);
    EXPECT_EQ(p->historyIndex(), 0);
    EXPECT_TRUE(window().actUndo->isEnabled());
    EXPECT_TRUE(window().actRedo->isEnabled());
    EXPECT_TRUE(window().isWindowModified());
    EXPECT_TRUE(window().isModifiedFlag());

    press(redoKey());
    EXPECT_EQ(saturation->value(), 30);
    EXPECT_EQ(contrast->value(), 20);
    EXPECT_FALSE(window().actRedo->isEnabled());
    press(QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(saturation->value(), 0);
    EXPECT_EQ(contrast->value(), 20);
    ASSERT_TRUE(waitUntilIdle());

    // Ctrl+O asks about the unsaved picture (Cancel keeps it).
    script.answer({QStringLiteral("pushButton_3")});
    press(QKeySequence(QKeySequence::Open));
    EXPECT_EQ(script.classes(), QStringList{QStringLiteral("CIsSave")});
    EXPECT_TRUE(dialogs.calls.isEmpty());
    EXPECT_EQ(window().pendingAction(), 0);
    EXPECT_EQ(contrast->value(), 20);

    // Closing with another value typed: it is taken (cutting the undone
    // saturation step), then the question comes.
    typeOver(p->lineEdit_10, QStringLiteral("40"));
    script.clear();
    script.answer({QStringLiteral("pushButton_3")});
    EXPECT_FALSE(window().close());
    EXPECT_EQ(script.classes(), QStringList{QStringLiteral("CIsSave")});
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(saturation->value(), 40);
    EXPECT_EQ(p->historySize(), 2);
    EXPECT_EQ(p->historyIndex(), 1);
    EXPECT_FALSE(window().actRedo->isEnabled());
    EXPECT_TRUE(window().isWindowModified());
    ASSERT_TRUE(waitUntilIdle());
}

// A file handed over by a second start of the program while a value waits
// in its box: the value is taken, and the question comes before the file.
TEST_F(TypedValueOverClient, AHandedOverFileFindsTheTypedValueTaken)
{
    ASSERT_TRUE(openPhoto());
    CAlgorithmWidget* p = panel();
    ASSERT_FALSE(window().isModifiedFlag());

    typeOver(p->lineEdit_10, QStringLiteral("30"));
    script.answer({QStringLiteral("pushButton_3")});
    window().openExternalFile(kTypedKart);
    EXPECT_EQ(script.classes(), QStringList{QStringLiteral("CIsSave")});
    EXPECT_EQ(p->horizontalSlider_10->value(), 30);
    EXPECT_EQ(p->historySize(), 1);
    EXPECT_TRUE(window().isModifiedFlag());
    ASSERT_TRUE(waitUntilIdle());
}

} // namespace
