#include "CSettingsDlg.h"

#include "UserSettings.h"

#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QRegion>
#include <QShowEvent>

namespace {

constexpr int kQualityHigh = 2;

// The picture's pixels that are not fully transparent.
QRegion opaqueRegion(const QImage& picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QRegion region;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        int x = 0;
        while (x < argb.width()) {
            while (x < argb.width() && qAlpha(row[x]) == 0)
                ++x;
            const int start = x;
            while (x < argb.width() && qAlpha(row[x]) != 0)
                ++x;
            if (x > start)
                region += QRect(start, y, x - start, 1);
        }
    }
    return region;
}

// The stored index for a list, or -1 when the key is missing or its value is
// not one of the list's indexes.
int storedIndex(const QSettings& settings, const QString& key, const QComboBox* list)
{
    if (!settings.contains(key))
        return -1;
    bool ok = false;
    const int index = settings.value(key).toInt(&ok);
    return ok && index >= 0 && index < list->count() ? index : -1;
}

} // namespace

CSettingsDlg::CSettingsDlg(QWidget* parent)
    : QDialog(parent)
{
    setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    m_dragging = false;

    const QImage background(QStringLiteral(":/res/brivane/Images/ToolBar/setting_background.png"));
    if (!background.isNull()) {
        setFixedSize(background.size());
        setMask(opaqueRegion(background));
    }

    loadSettings();

    connect(okButton, &QPushButton::pressed, this, &CSettingsDlg::onMouseMoveFilter);
    connect(cancelButton, &QPushButton::pressed, this, &CSettingsDlg::onMouseMoveFilter);

    for (QComboBox* list : {qualityComboBox, colorSpaceComboBox, intentComboBox, startupComboBox, cbSetPrecisionMode})
        list->installEventFilter(this);
    rememberShownIndexes();
}

void CSettingsDlg::rememberShownIndexes()
{
    const auto stored = storedLists();
    for (std::size_t i = 0; i < stored.size(); ++i)
        m_shownIndexes[i] = stored[i]->currentIndex();
}

std::array<QComboBox*, CSettingsDlg::storedListCount> CSettingsDlg::storedLists() const
{
    return {qualityComboBox, colorSpaceComboBox, intentComboBox, startupComboBox};
}

void CSettingsDlg::showEvent(QShowEvent* event)
{
    // A spontaneous show is the window system's (restoring the window), not
    // an opening of the dialog.
    if (!event->spontaneous())
        rememberShownIndexes();
    QDialog::showEvent(event);
}

void CSettingsDlg::done(int result)
{
    // Cancel, Escape and closing the window all end here. loadSettings(),
    // which the owner calls next, can only bring back keys that are stored.
    // Precision is no stored choice: it takes effect as it is picked, and
    // Cancel leaves it.
    if (result != QDialog::Accepted) {
        const auto stored = storedLists();
        for (std::size_t i = 0; i < stored.size(); ++i)
            stored[i]->setCurrentIndex(m_shownIndexes[i]);
    }
    QDialog::done(result);
}

void CSettingsDlg::loadSettings()
{
    const auto settings = UserSettings::open();
    settings->beginGroup(QString::fromLatin1(group));

    const int colorSpace = storedIndex(*settings, QStringLiteral("colorspce"), colorSpaceComboBox);
    if (colorSpace >= 0)
        colorSpaceComboBox->setCurrentIndex(colorSpace);

    const int intent = storedIndex(*settings, QStringLiteral("intent"), intentComboBox);
    if (intent >= 0)
        intentComboBox->setCurrentIndex(intent);

    const int quality = storedIndex(*settings, QStringLiteral("quality"), qualityComboBox);
    qualityComboBox->setCurrentIndex(quality >= 0 ? quality : kQualityHigh);

    const QString showStartup = QStringLiteral("showstartup");
    if (settings->contains(showStartup)) {
        // QSettings hands a stored bool back as the text "true" or "false";
        // anything else is not a choice and leaves the list alone.
        const QString text = settings->value(showStartup).toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            startupComboBox->setCurrentIndex(0);
        else if (text == QLatin1String("false") || text == QLatin1String("0"))
            startupComboBox->setCurrentIndex(1);
    }
    settings->endGroup();
}

bool CSettingsDlg::isFullSizePrecision() const
{
    return cbSetPrecisionMode->currentIndex() != 1;
}

void CSettingsDlg::onMouseMoveFilter()
{
    m_dragging = false;
}

bool CSettingsDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress
        && (watched == qualityComboBox || watched == colorSpaceComboBox || watched == intentComboBox
            || watched == startupComboBox || watched == cbSetPrecisionMode))
        m_dragging = false;
    return false;
}

void CSettingsDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
        m_pressPoint = event->pos();
        m_dragging = true;
    }
    QDialog::mousePressEvent(event);
}

void CSettingsDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        move(event->globalPos() - m_pressPoint);
    QDialog::mouseMoveEvent(event);
}
