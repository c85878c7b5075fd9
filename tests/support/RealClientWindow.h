#pragma once

// A main window over a real engine client, for end-to-end tests: the
// ClientFixture's CVxClient (real engine instances and workers in the test's
// working folder, installed as gVxClient and reset) with a CMainWindow over
// its engine base, the program-wide set-up a window needs, and the waits
// these tests share.
//
//   class CropOverClient : public RealClientWindowTest {};
//   TEST_F(CropOverClient, Something)
//   {
//       ASSERT_TRUE(showWindow());
//       loadIntoView(kPicture);
//       ASSERT_TRUE(waitForShown(QSize(400, 266)));
//       window().unlockControls();
//       ...
//   }
//
// client(), answers(), waitFor() and path() come from ClientFixture and
// WorkingFolderFixture. The window is destroyed before the client.
//
// Needs what ClientFixture needs (MAIN gui; add_dependencies on
// brivane_pipelines brivane_icc_profiles Quillet Sarnowe Pelmard), the
// libraries brivane_mainwindow brivane_resources Qt5::Test Qt5::Network, and
// an XDG_CONFIG_HOME of the test program's own (ENV of brivane_add_test):
// the settings store is cleared once for the suite.

#include "CMainWindow.h"
#include "CRenderViewWidget.h"
#include "ClientFixture.h"
#include "WindowTestProgram.h"

#include <QSize>
#include <QString>
#include <QTest>

#include <functional>
#include <memory>

class RealClientWindowTest : public ClientFixture
{
protected:
    // Once for the suite: resources, a private runtime folder and an empty
    // settings store (WindowTestProgram.h).
    static void SetUpTestSuite() { prepareWindowTestProgram(); }

    void TearDown() override
    {
        m_window.reset();
        ClientFixture::TearDown();
    }

    // The window over the client's engine base, made on first use and not
    // shown until showWindow().
    CMainWindow& window()
    {
        if (!m_window)
            m_window = std::make_unique<CMainWindow>(client().getBase());
        return *m_window;
    }
    CRenderViewWidget* view() { return window().renderView(); }

    // Shows the window (resized to `size` first when one is given) and waits
    // until it is exposed; false when it never is.
    [[nodiscard]] bool showWindow(const QSize& size = QSize())
    {
        if (size.isValid())
            window().resize(size);
        window().show();
        return QTest::qWaitForWindowExposed(&window());
    }

    // Loads one picture as a fresh picture on screen (command 2, sRGB, fitted
    // to the view's present size, its first tone map still to come).
    void loadIntoView(const QString& file)
    {
        client().firstToneMapPending = true;
        client().loadImages(file, false, false, Vesk::CommandId::MergeSet, 0, 0, view()->width(), view()->height());
    }

    // Runs the event loop until `done` holds; false after `timeoutMs`.
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs = 120000)
    {
        return ClientAnswers::waitUntil(done, timeoutMs);
    }
    // Until the view shows a rendered picture of `size`.
    [[nodiscard]] bool waitForShown(const QSize& size, int timeoutMs = 120000)
    {
        return waitUntil([&] { return !view()->isPreparingImage() && view()->image().size() == size; }, timeoutMs);
    }
    // Until the window has left its busy state.
    [[nodiscard]] bool waitUntilIdle(int timeoutMs = 120000)
    {
        // Idle includes the view: a picture it still makes ready in a pool
        // thread is not yet what a click or a grab meets.
        return waitUntil([&] { return !window().isBusy() && !view()->isPreparingImage(); }, timeoutMs);
    }

private:
    std::unique_ptr<CMainWindow> m_window;
};
