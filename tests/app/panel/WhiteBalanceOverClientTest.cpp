// The colour group in the main window over a real engine client: the
// automatic white balance comes back from the engine through the image view,
// a colour picked in the view becomes the white balance, and a picked grey
// comes out neutral whatever balance was in force before the pick.
#include "CAlgorithmWidget.h"
#include "ColorTemperature.h"
#include "RealClientWindow.h"

#include "algorithms/WhiteBalance.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace {

const QString kLeaf = QStringLiteral(BRIVANE_TEST_DATA_DIR "/kde_FallenLeaf_2560x1600.jpg");

class WhiteBalanceOverClient : public RealClientWindowTest
{
protected:
    // The leaf on screen, the window idle, the panel set up by the window.
    CAlgorithmWidget* loadLeaf()
    {
        if (!showWindow())
            return nullptr;
        loadIntoView(kLeaf);
        if (!waitUntil([&] { return view()->sourceWidth() > 0 && !view()->image().isNull(); }) || !waitUntilIdle())
            return nullptr;
        window().unlockControls();
        QCoreApplication::processEvents();
        return window().algorithmWidget();
    }

    // The colour entries of the panel's history, each as its five values.
    static QVector<QVector<int>> colourEntries(const CAlgorithmWidget* panel)
    {
        QVector<QVector<int>> found;
        for (const auto& step : panel->historySteps())
            for (const AdjustmentHistoryEntry& e : step)
                if (e.entryType == 4)
                    found << e.snapshot.colorValues;
        return found;
    }
};

TEST_F(WhiteBalanceOverClient, AutomaticWhiteBalanceTakesTheEnginesAnswer)
{
    CAlgorithmWidget* panel = loadLeaf();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(colourEntries(panel).isEmpty());
    QSignalSpy answer(view(), &CRenderViewWidget::transMsg);
    panel->auto1->click();
    ASSERT_TRUE(waitUntil([&] { return !answer.isEmpty(); }));
    QCoreApplication::processEvents();
    const int temp = answer.first().at(0).toInt();
    const int tint = answer.first().at(1).toInt();
    // The autumn leaf is warm: the engine's balance is not the neutral one.
    EXPECT_NE(qMakePair(temp, tint), qMakePair(4500, 550));
    EXPECT_EQ(panel->tempSlider->value(), temp);
    EXPECT_EQ(panel->tintSlider->value(), tint);
    // Red, green and blue followed; one colour entry holds all five.
    int red = 0;
    int green = 0;
    int blue = 0;
    ColorTemperature::temperatureTintToRgbSliders(ColorTemperature::temperatureFromPosition(temp),
                                                  ColorTemperature::tintFromPosition(tint), red, green, blue);
    EXPECT_EQ(panel->redSlider->value(), std::clamp(red, -100, 100));
    EXPECT_EQ(colourEntries(panel),
              (QVector<QVector<int>>{{temp, tint, panel->redSlider->value(), panel->greenSlider->value(),
                                      panel->blueSlider->value()}}));
    EXPECT_TRUE(panel->isModified());
}

TEST_F(WhiteBalanceOverClient, APickInTheViewBecomesTheWhiteBalance)
{
    CAlgorithmWidget* panel = loadLeaf();
    ASSERT_NE(panel, nullptr);
    panel->mousePicker->click();
    ASSERT_TRUE(view()->isPickerMode());
    // With the program's resources the picker has its own cursor.
    EXPECT_EQ(panel->cursor().shape(), Qt::BitmapCursor);
    // Over the picker button the panel shows it while the mode is on, the
    // arrow when the pointer leaves; the button itself never sees either.
    QEvent leave(QEvent::Leave);
    EXPECT_TRUE(QApplication::sendEvent(panel->mousePicker, &leave));
    EXPECT_EQ(panel->cursor().shape(), Qt::ArrowCursor);
    QEvent enter(QEvent::Enter);
    EXPECT_TRUE(QApplication::sendEvent(panel->mousePicker, &enter));
    EXPECT_EQ(panel->cursor().shape(), Qt::BitmapCursor);
    QVector<QRgb> picked;
    QObject::connect(view(), &CRenderViewWidget::colorOfPoint, view(), [&](QRgb c) { picked << c; });
    QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, view()->rect().center());
    ASSERT_EQ(picked.size(), 1);
    const QRgb colour = picked.first();
    // The leaf's warm colours, not a grey.
    EXPECT_NE(qRed(colour), qBlue(colour));
    double t = 0;
    double u = 0;
    ColorTemperature::rgbToTemperatureTint(qRed(colour), qGreen(colour), qBlue(colour), t, u);
    const int temp = int(std::trunc(ColorTemperature::positionFromTemperature(std::clamp(t, 3000.0, 12000.0))));
    const int tint = int(std::trunc(ColorTemperature::positionFromTint(std::clamp(u, 0.5, 1.6))));
    EXPECT_EQ(panel->tempSlider->value(), temp);
    EXPECT_EQ(panel->tintSlider->value(), tint);
    EXPECT_EQ(colourEntries(panel).size(), 1);
    // The picker stays on until the user ends it.
    EXPECT_TRUE(panel->pickerMode());
}

// A scene under a warm, slightly green light (a daylight of 5600 K with a
// green factor of 0.96, a cast of about 30 levels on the light card): a blue
// sky above, grass below, a dark grey ground and two grey cards of different
// lightness, each colour multiplied by the light. The cards are what a
// photographer picks.
const QPoint kLightCard(150, 160);
const QPoint kDarkCard(330, 160);

QImage sceneUnderWarmLight()
{
    const Vesk::SDaylightRgb light = Vesk::daylightRgbFromTemperature(5600, 0.96);
    const auto lit = [&](int r, int g, int b) {
        return QColor(int(std::lround(r * light.red)), int(std::lround(g * light.green)),
                      int(std::lround(b * light.blue)));
    };
    QImage scene(480, 320, QImage::Format_RGB888);
    scene.fill(lit(60, 60, 60));
    QPainter painter(&scene);
    painter.fillRect(0, 0, 480, 100, lit(110, 160, 230));
    painter.fillRect(0, 230, 480, 90, lit(80, 140, 60));
    // Flat cards, large enough that their middles stay flat at any fitted
    // size of the view.
    painter.fillRect(QRect(0, 0, 80, 80).translated(kLightCard - QPoint(40, 40)), lit(170, 170, 170));
    painter.fillRect(QRect(0, 0, 80, 80).translated(kDarkCard - QPoint(40, 40)), lit(100, 100, 100));
    return scene;
}

// How far a colour is from grey: the larger gap of red and blue to green.
int castOf(QRgb c)
{
    return std::max(std::abs(qRed(c) - qGreen(c)), std::abs(qBlue(c) - qGreen(c)));
}

QString text(QRgb c)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

class PickerOverClient;

struct PickCase {
    const char* name;
    // What the user did before the pick that is checked.
    std::function<void(PickerOverClient&)> before;
};

void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }

class PickerOverClient : public WhiteBalanceOverClient, public ::testing::WithParamInterface<PickCase>
{
public:
    // Until the view shows what the engine made of every change so far: a
    // round trip through both post-process workers, which take commands in
    // order, then the window idle.
    [[nodiscard]] bool settle()
    {
        answers().clear();
        client().refreshAlgorithm(Vesk::AlgorithmParameterId::Recompute, static_cast<Vesk::CommandId>(77));
        return waitFor(QStringLiteral("updatePreview"), 77) && waitFor(QStringLiteral("updateSmallPreview"), 77)
            && waitUntilIdle();
    }

    // A point of the scene in the picture the view shows (fitted to it).
    QPoint shownPoint(QPoint scenePoint)
    {
        const double f = double(view()->image().width()) / view()->sourceWidth();
        return QPoint(int(scenePoint.x() * f), int(scenePoint.y() * f));
    }
    QRgb shownAt(QPoint scenePoint) { return view()->image().pixel(shownPoint(scenePoint)); }

    // A left click of the picker on that point of the scene, and its render.
    [[nodiscard]] bool pick(QPoint scenePoint)
    {
        QVector<QRgb> picked;
        QMetaObject::Connection c
            = QObject::connect(view(), &CRenderViewWidget::colorOfPoint, view(), [&](QRgb rgb) { picked << rgb; });
        QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, view()->imageOrigin() + shownPoint(scenePoint));
        QObject::disconnect(c);
        return picked.size() == 1 && settle();
    }

    [[nodiscard]] bool autoBalance()
    {
        QSignalSpy answer(view(), &CRenderViewWidget::transMsg);
        panel->auto1->click();
        return waitUntil([&] { return !answer.isEmpty(); }) && settle();
    }

    [[nodiscard]] bool moveTemperature(int position)
    {
        panel->tempSlider->setValue(position);
        return settle();
    }

    // The view and the panel side by side, for people to look at.
    QImage shot()
    {
        const QImage picture = view()->grab().toImage();
        const QImage controls = panel->grab().toImage();
        QImage both(picture.width() + controls.width(), std::max(picture.height(), controls.height()),
                    QImage::Format_RGB32);
        both.fill(Qt::black);
        QPainter painter(&both);
        painter.drawImage(0, 0, picture);
        painter.drawImage(picture.width(), 0, controls);
        return both;
    }

    CAlgorithmWidget* panel = nullptr;
};

TEST_P(PickerOverClient, ThePickedGreyComesOutNeutral)
{
    const QString file = path(QStringLiteral("grey_cards.png"));
    ASSERT_TRUE(sceneUnderWarmLight().save(file));
    ASSERT_TRUE(showWindow(QSize(1000, 700)));
    // Opened as File > Open does.
    window().openFile(file);
    ASSERT_TRUE(waitUntil([&] { return view()->sourceWidth() > 0 && !view()->image().isNull(); }));
    ASSERT_TRUE(waitUntilIdle());
    panel = window().algorithmWidget();
    ASSERT_NE(panel, nullptr);
    // The light's cast is on screen before anything is balanced.
    ASSERT_GT(castOf(shownAt(kLightCard)), 20) << text(shownAt(kLightCard)).toStdString();

    // The colour group open, as the user opens it to reach the picker.
    if (!panel->titleButton5->isChecked())
        panel->titleButton5->click();
    panel->mousePicker->click();
    ASSERT_TRUE(view()->isPickerMode());
    GetParam().before(*this);
    ASSERT_FALSE(HasFatalFailure());
    const QPair<int, int> balanceBefore(panel->tempSlider->value(), panel->tintSlider->value());
    const QImage shotBefore = shot();

    ASSERT_TRUE(pick(kLightCard));
    // Neutral within 2 levels: the picker's positions are whole steps of
    // about 1 K and 0.001 of green, the pass works on 8-bit samples, and its
    // tone stage shows about 97 % of a mid-tone's colour, so a pick sees
    // the cast on screen a little weaker than it is.
    EXPECT_LE(castOf(shownAt(kLightCard)), 2)
        << "picked " << text(shownAt(kLightCard)).toStdString() << " after balance " << balanceBefore.first << ","
        << balanceBefore.second << ", now " << panel->tempSlider->value() << "," << panel->tintSlider->value();
    // One light: the other card comes out neutral with it.
    EXPECT_LE(castOf(shownAt(kDarkCard)), 2) << "other card " << text(shownAt(kDarkCard)).toStdString();
    EXPECT_TRUE(panel->pickerMode());

    const QString grabs = qEnvironmentVariable("PICKER_GRABS");
    if (!grabs.isEmpty() && QDir().mkpath(grabs)) {
        const QString name = QString::fromLatin1(GetParam().name);
        shotBefore.save(grabs + QStringLiteral("/%1_before.png").arg(name));
        shot().save(grabs + QStringLiteral("/%1_after.png").arg(name));
    }
}

INSTANTIATE_TEST_SUITE_P(
    WhiteBalance, PickerOverClient,
    ::testing::Values(PickCase{"FirstPick", [](PickerOverClient&) {}},
                      PickCase{"SecondPick",
                               [](PickerOverClient& t) {
                                   // The dark card first: the picture is
                                   // balanced when the light card is picked.
                                   ASSERT_TRUE(t.pick(kDarkCard));
                                   ASSERT_LE(castOf(t.shownAt(kLightCard)), 2);
                               }},
                      PickCase{"PickAfterAuto",
                               [](PickerOverClient& t) {
                                   ASSERT_TRUE(t.autoBalance());
                                   // The sky and the grass pull the
                                   // estimate off the cards' light.
                                   ASSERT_GT(castOf(t.shownAt(kLightCard)), 2);
                               }},
                      PickCase{"PickAfterTemperatureMoved",
                               [](PickerOverClient& t) {
                                   // Cooled by hand, part of the way.
                                   ASSERT_TRUE(t.moveTemperature(3500));
                                   ASSERT_GT(castOf(t.shownAt(kLightCard)), 2);
                               }}),
    [](const ::testing::TestParamInfo<PickCase>& info) { return std::string(info.param.name); });

const QString kKart = QStringLiteral(BRIVANE_TEST_DATA_DIR "/kart_green_400x266.jpg");

// The middle of the flattest 9 x 9 patch of `picture` whose grey level lies
// in [low, high]: a point a photographer picks as neutral, where a pixel
// more or less of the view's fitting changes nothing.
QPoint flattestPatch(const QImage& picture, int low, int high)
{
    QPoint best;
    double bestSpread = 1e9;
    for (int y = 8; y + 8 < picture.height(); y += 3) {
        for (int x = 8; x + 8 < picture.width(); x += 3) {
            double sum = 0;
            double squares = 0;
            for (int v = -4; v <= 4; ++v)
                for (int u = -4; u <= 4; ++u) {
                    const double g = qGray(picture.pixel(x + u, y + v));
                    sum += g;
                    squares += g * g;
                }
            const double mean = sum / 81;
            const double spread = squares / 81 - mean * mean;
            if (mean >= low && mean <= high && spread < bestSpread) {
                bestSpread = spread;
                best = QPoint(x, y);
            }
        }
    }
    return best;
}

// A real photograph (a black-and-white kart race, so every surface is
// neutral) under the same warm light: the tarmac picked, then a helmet.
TEST_F(PickerOverClient, ASecondPickOnARealPhotoComesOutNeutral)
{
    QImage photo(kKart);
    ASSERT_FALSE(photo.isNull());
    photo = photo.convertToFormat(QImage::Format_RGB888);
    const QPoint tarmac = flattestPatch(photo, 90, 140);
    const QPoint light = flattestPatch(photo, 170, 215);
    ASSERT_GT((tarmac - light).manhattanLength(), 40);
    const Vesk::SDaylightRgb cast = Vesk::daylightRgbFromTemperature(5600, 0.96);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            const QRgb c = photo.pixel(x, y);
            photo.setPixel(x, y, qRgb(std::min(255L, std::lround(qRed(c) * cast.red)),
                                      std::min(255L, std::lround(qGreen(c) * cast.green)),
                                      std::min(255L, std::lround(qBlue(c) * cast.blue))));
        }
    const QString file = path(QStringLiteral("kart_warm.png"));
    ASSERT_TRUE(photo.save(file));
    ASSERT_TRUE(showWindow(QSize(1000, 700)));
    window().openFile(file);
    ASSERT_TRUE(waitUntil([&] { return view()->sourceWidth() > 0 && !view()->image().isNull(); }));
    ASSERT_TRUE(waitUntilIdle());
    panel = window().algorithmWidget();
    ASSERT_NE(panel, nullptr);
    ASSERT_GT(castOf(shownAt(light)), 10) << text(shownAt(light)).toStdString();
    if (!panel->titleButton5->isChecked())
        panel->titleButton5->click();
    panel->mousePicker->click();
    ASSERT_TRUE(view()->isPickerMode());

    ASSERT_TRUE(pick(tarmac));
    EXPECT_LE(castOf(shownAt(tarmac)), 2) << "first pick " << text(shownAt(tarmac)).toStdString();
    const QImage shotBefore = shot();
    ASSERT_TRUE(pick(light));
    const QString grabs = qEnvironmentVariable("PICKER_GRABS");
    if (!grabs.isEmpty() && QDir().mkpath(grabs)) {
        shotBefore.save(grabs + QStringLiteral("/RealPhotoSecondPick_before.png"));
        shot().save(grabs + QStringLiteral("/RealPhotoSecondPick_after.png"));
    }
    // Within 2 levels, as for the grey cards above; the tarmac stays near
    // grey too, since one light lit both.
    EXPECT_LE(castOf(shownAt(light)), 2) << "second pick " << text(shownAt(light)).toStdString();
    EXPECT_LE(castOf(shownAt(tarmac)), 3) << "the first point " << text(shownAt(tarmac)).toStdString();
}

} // namespace
