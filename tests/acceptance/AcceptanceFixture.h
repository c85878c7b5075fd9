#pragma once

// The program as a photographer meets it, for the acceptance journeys: the
// main window over the real engine client and its engines (as main builds
// them after its guard), with the program's style sheet, filling the
// 1920x1080 screen of the test's own X server, and driven only through what
// a user can do: actions, buttons, sliders, keys, and dialogs answered as a
// user would answer them. File dialogs are answered from ScriptedFileDialogs
// (a user choosing a file); message boxes and questions by ModalDialogScript.
//
//   class OneJpeg : public AcceptanceTest {};
//   TEST_F(OneJpeg, Something)
//   {
//       ASSERT_TRUE(startProgram());
//       dialogs.files << copyTestData("kart_green_400x266.jpg");
//       trigger("actOpen");
//       ASSERT_TRUE(waitForPicture());
//       shot("opened");
//   }
//
// Pictures of each step go to <build>/acceptance-shots/<suite>/<test>/:
// "<name>.png" is the window, "<name>-screen.png" the whole X screen (with
// any dialog over the window).

#include "ModalDialogScript.h"
#include "ProgramStartup.h"
#include "RealClientWindow.h"
#include "ScriptedFileDialogs.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWidget>

class AcceptanceTest : public RealClientWindowTest
{
protected:
    void SetUp() override
    {
        RealClientWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        qApp->setStyleSheet(ProgramStartup::readStyleSheet());
    }

    void TearDown() override
    {
        RealClientWindowTest::TearDown();
        qApp->setStyleSheet(QString());
    }

    // Shows the main window as the program does at start: over the whole
    // screen (there is no window manager to maximise it), then waits until
    // it is exposed and the engine client has nothing pending.
    [[nodiscard]] bool startProgram()
    {
        window().setApplication(qApp);
        window().setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        window().show();
        if (!QTest::qWaitForWindowExposed(&window()))
            return false;
        return waitUntilIdle();
    }

    // The window's child of that object name and type; a failure when none.
    template <class T>
    T* child(const char* objectName)
    {
        T* found = window().findChild<T*>(QString::fromLatin1(objectName));
        EXPECT_NE(found, nullptr) << "no " << objectName;
        return found;
    }

    // A menu or tool-bar action, as a user picks it: only an enabled action
    // can be picked. False when it is missing or disabled.
    bool trigger(const char* actionName)
    {
        QAction* action = child<QAction>(actionName);
        if (!action || !action->isEnabled())
            return false;
        action->trigger();
        return true;
    }

    // A click on a visible, enabled button.
    bool click(const char* buttonName)
    {
        QAbstractButton* button = child<QAbstractButton>(buttonName);
        return click(button);
    }
    static bool click(QAbstractButton* button)
    {
        if (!button || !button->isVisible() || !button->isEnabled())
            return false;
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        return true;
    }

    // A drag of the slider's handle to `value`: pressed on the handle, moved,
    // released, so the slider reports what a drag reports (pressed, moved,
    // value changes, released).
    static bool dragSlider(QAbstractSlider* slider, int value)
    {
        if (!slider || !slider->isVisible() || !slider->isEnabled())
            return false;
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        const QRect handle =
            slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, handle.center());
        slider->setSliderPosition(value);
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, handle.center());
        slider->setSliderDown(false);
        slider->setValue(value);
        return slider->value() == value;
    }

    // A copy of a file of tests/data in the test's working folder.
    QString copyTestData(const QString& name, const QString& as = QString())
    {
        const QString target = path(as.isEmpty() ? name : as);
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(QStringLiteral(BRIVANE_TEST_DATA_DIR "/") + name, target)) << qPrintable(name);
        return target;
    }

    // Until the window shows a finished picture: not busy, the view has a
    // rendered picture and Save can be picked.
    [[nodiscard]] bool waitForPicture(int timeoutMs = 120000)
    {
        return waitUntil(
            [&] {
                return !window().isBusy() && view() && !view()->isPreparingImage() && !view()->image().isNull()
                       && window().findChild<QAction*>(QStringLiteral("actSave"))
                       && window().findChild<QAction*>(QStringLiteral("actSave"))->isEnabled();
            },
            timeoutMs);
    }

    // Saves the window's picture and the whole screen's under the build's
    // acceptance-shots folder; returns the window picture's path.
    QString shot(const QString& name)
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString folder = QStringLiteral(BRIVANE_BIN_DIR "/../acceptance-shots/%1/%2")
                                   .arg(QString::fromLatin1(info->test_suite_name()),
                                        QString::fromLatin1(info->name()));
        QDir().mkpath(folder);
        QCoreApplication::processEvents();
        const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        window().grab().save(file);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(folder + QLatin1Char('/') + name + QStringLiteral("-screen.png"));
        return file;
    }

    ScriptedFileDialogs dialogs;
    ModalDialogScript script;
};
