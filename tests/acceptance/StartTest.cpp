// The program's first moments: the main window fills the screen, empty and
// ready, and one JPEG opened through "Open File" is shown.
#include "AcceptanceFixture.h"

#include <QAction>

namespace {

class ProgramStart : public AcceptanceTest
{
};

TEST_F(ProgramStart, OpensAJpegPickedInTheOpenDialog)
{
    ASSERT_TRUE(startProgram());
    EXPECT_EQ(window().size(), QGuiApplication::primaryScreen()->availableGeometry().size());
    shot(QStringLiteral("empty"));

    dialogs.files << copyTestData(QStringLiteral("kart_green_400x266.jpg"));
    ASSERT_TRUE(trigger("actOpenFile"));
    ASSERT_TRUE(waitForPicture());
    // The name comes with the strip's thumbnail, which may follow the picture.
    EXPECT_TRUE(waitUntil([&] { return window().imageName() == QLatin1String("kart_green_400x266.jpg"); }))
        << qPrintable(window().imageName());
    shot(QStringLiteral("opened"));
}

} // namespace
