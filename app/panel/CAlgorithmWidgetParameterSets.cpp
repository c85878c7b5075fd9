// Whole parameter sets: applying one to the panel and the engine client at
// once (presets and the history's checkpoints), and the read-only queries of
// one mode's values and of the fine-tuning values.
#include "CAlgorithmWidget.h"

void CAlgorithmWidget::applyParameterValues(const int*, const QPolygon&, bool) {}

void CAlgorithmWidget::toneMappingValues(int, QVector<int>*) const {}

void CAlgorithmWidget::fineTuningValues(QVector<int>*, QPolygon*, QVector<bool>*) const {}

ParamSnapshot CAlgorithmWidget::currentSetSnapshot() const
{
    return ParamSnapshot();
}
