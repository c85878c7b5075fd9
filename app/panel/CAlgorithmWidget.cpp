#include "CAlgorithmWidget.h"

#include "CMainWindow.h"
#include "CRenderViewWidget.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Default positions of the parameter table's sliders, by parameter id (the
// ones that are not 0).
struct DefaultValue
{
    int id;
    int value;
};
constexpr DefaultValue kDefaults[] = {
    {1, 58}, {2, 45}, {3, 42}, {5, 58}, {7, 80}, {18, 4500}, {19, 550}, {26, 150},
};

constexpr int kRotationEntry = 3;

} // namespace

CAlgorithmWidget::CAlgorithmWidget(QWidget* parent, CMainWindow* mainWindow, CRenderViewWidget* view)
    : QWidget(parent)
    , m_mainWindow(mainWindow)
    , m_view(view)
{
    setObjectName(QStringLiteral("AlgorithmWidget"));
    setFixedWidth(251);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // The panel's dark column, as the full panel's form draws it.
    setStyleSheet(QStringLiteral("QScrollArea, QWidget#scrollAreaWidgetContents{background-color: rgb(45, 45, 45);}"
                                 "QLabel{color: rgb(220, 220, 220); font: 9pt \"Arial\";}"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("scrollArea"));
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    auto* content = new QLabel(tr("Adjustments"), m_scrollArea);
    content->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    content->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    content->setMargin(12);
    m_scrollArea->setWidget(content);
    column->addWidget(m_scrollArea);
}

CAlgorithmWidget::~CAlgorithmWidget() = default;

void CAlgorithmWidget::setupForLdrImage()
{
    m_imageKind = 0;
}

void CAlgorithmWidget::setupForRawImage()
{
    m_imageKind = 1;
}

void CAlgorithmWidget::setupForHdrImage()
{
    m_imageKind = 2;
}

void CAlgorithmWidget::setupForMergedHdrImage(bool enableToneMapping)
{
    m_imageKind = 3;
    m_toneMappingEnabled = enableToneMapping;
    if (m_mainWindow)
        m_mainWindow->setWindowModified(true);
}

void CAlgorithmWidget::setPanelEnabled(bool enabled)
{
    m_panelEnabled = enabled;
    m_scrollArea->setEnabled(enabled);
}

void CAlgorithmWidget::setModified(bool modified)
{
    m_modified = modified;
    if (m_mainWindow) {
        m_mainWindow->setModified(modified);
        m_mainWindow->updateEditState(modified);
    }
}

void CAlgorithmWidget::currentParameterValues(ParameterValues& values, QVector<QPoint>& curve) const
{
    for (const DefaultValue& d : kDefaults)
        values[size_t(d.id)] = d.value;
    values[33] = m_mainWindow ? m_mainWindow->rotation() : 0;
    // The identity curve, then the reference size of the curve widget.
    curve << QPoint(0, 255) << QPoint(255, 0) << QPoint(255, 255);
}

void CAlgorithmWidget::toneMappingValues(int mode, QList<int>& values) const
{
    switch (mode) {
    case 0: values << 58 << 45; break;
    case 1: values << 42 << 0; break;
    case 2: values << 58; break;
    case 3: values << 0 << 80; break;
    default: break;
    }
}

bool CAlgorithmWidget::recordSnapshot(int entryType, QObject* sender, const ParamSnapshot& snapshot, bool merge)
{
    // A new step cuts the redo tail; a merged entry joins the step in force.
    m_history.resize(m_historyIndex + 1);
    AdjustmentHistoryEntry entry{entryType, sender, snapshot};
    if (merge && m_historyIndex >= 0) {
        m_history[m_historyIndex].append(entry);
    } else {
        m_history.append(QVector<AdjustmentHistoryEntry>{entry});
        m_historyIndex = m_history.size() - 1;
    }
    if (m_mainWindow) {
        m_mainWindow->setUndoEnabled(true);
        m_mainWindow->setRedoEnabled(false);
    }
    return true;
}

int CAlgorithmWidget::rotationAt(int index) const
{
    for (int i = index; i >= 0; --i)
        for (int k = m_history[i].size() - 1; k >= 0; --k)
            if (m_history[i][k].entryType == kRotationEntry)
                return m_history[i][k].snapshot.value;
    return 0;
}

void CAlgorithmWidget::applyRotation(int degrees)
{
    if (m_mainWindow)
        m_mainWindow->setRotationValue(degrees);
    if (m_view)
        m_view->setRotation(degrees);
}

bool CAlgorithmWidget::undoStep()
{
    if (m_historyIndex < 0)
        return true;
    const bool rotates = std::any_of(m_history[m_historyIndex].cbegin(), m_history[m_historyIndex].cend(),
                                     [](const AdjustmentHistoryEntry& e) { return e.entryType == kRotationEntry; });
    --m_historyIndex;
    if (rotates)
        applyRotation(rotationAt(m_historyIndex));
    return m_historyIndex < 0;
}

bool CAlgorithmWidget::redoStep()
{
    if (m_historyIndex + 1 >= m_history.size())
        return true;
    ++m_historyIndex;
    for (const AdjustmentHistoryEntry& e : m_history[m_historyIndex])
        if (e.entryType == kRotationEntry)
            applyRotation(e.snapshot.value);
    return m_historyIndex + 1 >= m_history.size();
}

void CAlgorithmWidget::onSetRGB(QRgb) {}

void CAlgorithmWidget::onUpdateBackgroundImg(int, QImage img)
{
    m_latestPreview = img;
    if (m_nextIsOriginal) {
        m_originalPreview = img;
        m_nextIsOriginal = false;
    }
    if (m_view)
        m_view->setSmallPreview(img);
}

void CAlgorithmWidget::setMousePickerEnabled() {}

void CAlgorithmWidget::onSetTempAndTint(int, int) {}
