// The adjustment panel's undo history as far as it goes today: the main
// window's rotations (entries of type 3) are kept, undone and redone; the
// panel's own entries (sliders, resets, curve, modes, white balance, whole
// sets, crops) are not recorded yet, and recordCurveSnapshot reports every
// curve as a change so the curve is always sent.
#include "CAlgorithmWidget.h"

#include "CRenderViewWidget.h"

#include <algorithm>

namespace {

constexpr int kRotationEntry = 3;

} // namespace

bool CAlgorithmWidget::recordSnapshot(int entryType, QObject* sender, const ParamSnapshot& snapshot, bool merge)
{
    if (entryType != kRotationEntry)
        return true;
    // A new step cuts the redo tail; a merged entry with a sender joins the
    // step in force.
    AdjustmentHistoryEntry entry{entryType, sender, snapshot};
    if (merge && sender && m_historyIndex >= 0) {
        m_history[m_historyIndex].append(entry);
    } else {
        m_history.resize(m_historyIndex + 1);
        m_history.append(QVector<AdjustmentHistoryEntry>{entry});
        m_historyIndex = m_history.size() - 1;
    }
    windowSetUndoRedo(true, false);
    return true;
}

bool CAlgorithmWidget::recordCurveSnapshot(bool)
{
    return true;
}

void CAlgorithmWidget::clearHistory()
{
    mousePicker->setEnabled(true);
    endPickerMode();
    m_history.clear();
    m_historyIndex = -1;
    windowSetUndoRedo(false, false);
    modified = false;
    windowSetModified(false);
    windowUpdateEditState(false);
}

void CAlgorithmWidget::onUpdateCutValueconst(QVector<double>) {}

namespace {

int rotationAt(const QVector<QVector<AdjustmentHistoryEntry>>& history, int index)
{
    for (int i = index; i >= 0; --i)
        for (int k = history[i].size() - 1; k >= 0; --k)
            if (history[i][k].entryType == kRotationEntry)
                return history[i][k].snapshot.value;
    return 0;
}

} // namespace

void CAlgorithmWidget::recordColorSnapshot(QVector<int>, bool) {}

ParamSnapshot CAlgorithmWidget::previousSnapshot(const AdjustmentHistoryEntry&, bool) const
{
    return ParamSnapshot();
}

void CAlgorithmWidget::applyColorValues(QVector<int>) {}
void CAlgorithmWidget::cutRedoTail() {}
void CAlgorithmWidget::appendStep(const AdjustmentHistoryEntry&) {}
void CAlgorithmWidget::restoreSliderValue(QSlider*, int, bool, bool) {}
void CAlgorithmWidget::undoReset(const QVector<AdjustmentHistoryEntry>&) {}
void CAlgorithmWidget::redoReset(const QVector<AdjustmentHistoryEntry>&) {}
void CAlgorithmWidget::applyCurveChoice(const ParamSnapshot&) {}
void CAlgorithmWidget::applyModeButton(QObject*, int, bool) {}
QVector<double> CAlgorithmWidget::defaultCropState() const { return {}; }
ParamSnapshot CAlgorithmWidget::snapshotFromSet(const AdjustmentHistoryEntry&, const ParamSnapshot& set) const
{
    return set;
}

bool CAlgorithmWidget::undoStep()
{
    if (m_historyIndex < 0)
        return true;
    const auto& step = m_history[m_historyIndex];
    const bool rotates = std::any_of(step.cbegin(), step.cend(),
                                     [](const AdjustmentHistoryEntry& e) { return e.entryType == kRotationEntry; });
    --m_historyIndex;
    if (rotates)
        windowRestoreRotation(rotationAt(m_history, m_historyIndex));
    return m_historyIndex < 0;
}

bool CAlgorithmWidget::redoStep()
{
    if (m_historyIndex + 1 >= m_history.size())
        return true;
    ++m_historyIndex;
    for (const AdjustmentHistoryEntry& e : m_history[m_historyIndex])
        if (e.entryType == kRotationEntry)
            windowRestoreRotation(e.snapshot.value);
    return m_historyIndex + 1 >= m_history.size();
}
