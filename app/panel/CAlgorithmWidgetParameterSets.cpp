// Whole parameter sets: applying one to the panel and the engine client at
// once (presets and the history's checkpoints), and the read-only queries of
// one mode's values and of the fine-tuning values.
#include "CAlgorithmWidget.h"

#include "AlgorithmSliderTable.h"
#include "CCurveWidget.h"
#include "CVxClient.h"

#include <QDebug>

#include <algorithm>

namespace {

constexpr int kSetEntry = 6;
constexpr int kSetGroup = 8;
constexpr int kSetValueCount = 37;

} // namespace

QSlider* CAlgorithmWidget::sliderOf(Vesk::AlgorithmParameterId id) const
{
    const auto& table = AlgorithmSliderTable::rows();
    for (int i = 0; i < AlgorithmSliderTable::kRowCount; ++i)
        if (table[size_t(i)].parameter == id)
            return sliders[size_t(i)];
    return nullptr;
}

// The panel's values now, as a whole-set snapshot.
ParamSnapshot CAlgorithmWidget::currentSetSnapshot() const
{
    ParameterValues all{};
    QPolygon curve;
    currentParameterValues(all.data(), &curve);
    ParamSnapshot snapshot;
    std::copy_n(all.begin(), kSetValueCount, snapshot.values.begin());
    snapshot.setCurve = curve;
    snapshot.paramGroup = kSetGroup;
    return snapshot;
}

void CAlgorithmWidget::applyParameterValues(const int* values, const QPolygon& curve, bool fromHistory)
{
    if (!values)
        return;
    // 1. Nothing the controls do below reaches the client on its own.
    disconnectSliders();
    disconnectToneMappingModes();
    disconnect(horizontalSlider_28, SIGNAL(sliderReleased()), this, SLOT(onWaitValueChanged()));

    // 2. The picture is changed.
    modified = true;
    windowSetModified(true);

    // 3, 4. Checkpoints: the values before the change, unless the step in
    // force already stands for them.
    if (!fromHistory) {
        if (m_historyIndex == -1)
            recordSnapshot(kSetEntry, nullptr, currentSetSnapshot(), false);
        if (m_history[m_historyIndex].first().entryType != kSetEntry)
            recordSnapshot(kSetEntry, nullptr, currentSetSnapshot(), false);
    }

    // 5. The mode, its page alone shown.
    QRadioButton* mode = NoneRadioButton;
    QWidget* page = nullptr;
    switch (values[0]) {
    case 1: mode = BalancerRadioButton; page = widget_5; break;
    case 2: mode = EnhancerRadioButton; page = widget_2; break;
    case 3: mode = CompressorRadioButton; page = widget_3; break;
    default: break;
    }
    mode->setChecked(true);
    for (QWidget* w : {widget_5, widget_2, widget_3})
        w->setVisible(w == page);
    currentModePage = page;

    // 6. The sliders in the order of their ids; temperature and tint before
    //    red, green and blue, whose own values then stand over what the
    //    colour link made of them.
    for (const Vesk::AdjustmentParameter& p : Vesk::AdjustmentParameters::all())
        if (QSlider* slider = sliderOf(p.id))
            slider->setValue(values[Vesk::toInt(p.id)]);

    // 7. The curve.
    QPolygonF points;
    for (const QPoint& p : curve)
        points << QPointF(p);
    qDebug() << "The Vector of QPointF count is" << points.size();
    curveWidget->setPoints(points);
    qDebug() << "The Vector of QPointF count is" << curveWidget->points().size();

    // 8. Pages and reset buttons from the new values.
    refreshGroupStates();

    // What the controls hold now is what the client gets: a value outside a
    // slider's range as the slider clamped it, a mode outside 0 to 3 as 0.
    ParameterValues applied{};
    std::copy_n(values, kSetValueCount, applied.begin());
    currentParameterValues(applied.data(), nullptr);

    // 9. The checkpoint after the change.
    if (!fromHistory) {
        ParamSnapshot after;
        std::copy_n(applied.begin(), kSetValueCount, after.values.begin());
        after.setCurve = curve;
        after.paramGroup = kSetGroup;
        recordSnapshot(kSetEntry, nullptr, after, false);
    }

    // 10. The connections back. The auto enhancement amount is live when the
    //     set enhances (id 8 not 0) and waits for its first release otherwise,
    //     with exactly one link either way.
    if (applied[Vesk::toInt(Vesk::AlgorithmParameterId::EnhanceAmount)] != 0) {
        horizontalSlider_7->setProperty("wait", 2);
        disconnect(horizontalSlider_7, SIGNAL(sliderReleased()), this, SLOT(onFirstCallBlendAlgorithmChanged()));
    } else {
        horizontalSlider_7->setProperty("wait", 0);
        connect(horizontalSlider_7, SIGNAL(sliderReleased()), this, SLOT(onFirstCallBlendAlgorithmChanged()),
                Qt::UniqueConnection);
    }
    connectSliders();
    connectToneMappingModes();
    connect(horizontalSlider_28, SIGNAL(sliderReleased()), this, SLOT(onWaitValueChanged()), Qt::UniqueConnection);

    // 11, 12. Busy until the engine answers the one request of the whole set.
    windowStartProcessing();
    if (gVxClient)
        gVxClient->applyParameterSet(applied.data(), QVector<QPoint>(curve));
}

void CAlgorithmWidget::toneMappingValues(int kind, QVector<int>* out) const
{
    if (!out)
        return;
    switch (kind) {
    case 0: *out = {horizontalSlider->value(), horizontalSlider_2->value()}; break;
    case 1: *out = {horizontalSlider_3->value(), horizontalSlider_4->value()}; break;
    case 2: *out = {horizontalSlider_5->value()}; break;
    case 3: *out = {horizontalSlider_7->value(), horizontalSlider_6->value()}; break;
    default: break;
    }
}

void CAlgorithmWidget::toneMappingValues(int mode, QList<int>& values) const
{
    QVector<int> out = QVector<int>::fromList(values);
    toneMappingValues(mode, &out);
    values = out.toList();
}

void CAlgorithmWidget::fineTuningValues(QVector<int>* values, QPolygon* curve, QVector<bool>* groupStates) const
{
    if (values) {
        // The global adjustments in id order: the post-process parameters
        // but the enhancement amount and the curve.
        QVector<const QSlider*> order;
        for (const Vesk::AdjustmentParameter& p : Vesk::AdjustmentParameters::all())
            if (p.stage == Vesk::ParameterStage::PostProcess && p.id != Vesk::AlgorithmParameterId::EnhanceAmount
                && p.id != Vesk::AlgorithmParameterId::ToneCurve)
                order << sliderOf(p.id);
        // A short vector grows rather than being written past its end.
        if (values->size() < order.size())
            values->resize(order.size());
        for (int i = 0; i < order.size(); ++i)
            (*values)[i] = order[i] ? order[i]->value() : 0;
    }
    if (curve)
        *curve = curvePointList();
    if (groupStates) {
        const QPushButton* const buttons[] = {reset3, reset4, reset5, reset6, reset7, reset8, reset9};
        if (groupStates->size() < 7)
            groupStates->resize(7);
        for (int i = 0; i < 7; ++i)
            (*groupStates)[i] = buttons[i]->isEnabled();
    }
}
