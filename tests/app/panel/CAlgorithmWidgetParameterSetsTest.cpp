// Whole parameter sets over the recording client and main window: one
// request for the whole set, the history's checkpoints around a preset and
// how undo and redo treat them, and the two read-only queries.
#include "AlgorithmPanelFixture.h"
#include "CCurveWidget.h"

namespace {

using Values = CAlgorithmWidget::ParameterValues;

// Applies whole parameter sets to the panel and checks the single request they cause, the
// checkpoints they leave in the history and the queries that read the values back. A test builds a
// set with preset(), hands it to applyParameterValues() together with curve(), and reads what
// reached the client through lastSet(). The same id indexes the array passed in, the list sent and
// the values kept in a history snapshot, which lets the tests compare them directly. Later edits
// are recorded with change(), so that undo has to search both single entries and whole sets.
class ParameterSetTest : public AlgorithmPanelTest
{
protected:
    // The panel's defaults with a few values changed.
    Values preset(std::initializer_list<std::pair<int, int>> changes) const
    {
        Values v{};
        QPolygon unused;
        // Reads what the panel holds at the moment of the call, so the result equals the defaults
        // only before anything has changed. Sets meant to be independent must be built before the
        // first one is applied.
        panel->currentParameterValues(v.data(), &unused);
        for (const auto& [id, value] : changes)
            v[size_t(id)] = value;
        return v;
    }
    QPolygon curve() const
    {
        // Follows the editor's current size: at 200 × 200 the points are (0, 200), (100, 50),
        // (200, 0) and the closing corner (200, 200). Comparing a later call with an applied curve
        // works only while the editor keeps its size.
        const double w = panel->toneCurve()->width();
        const double h = panel->toneCurve()->height();
        return QPolygon({QPoint(0, int(h)), QPoint(int(w / 2), int(h / 4)), QPoint(int(w), 0),
                         QPoint(int(w), int(h))});
    }
    // Sets the slider and then records it by hand, always with the group's reset button on.
    void change(QSlider* slider, int value)
    {
        slider->setValue(value);
        ParamSnapshot s;
        s.value = value;
        s.paramGroup = slider->property("group").toInt();
        s.resetEnabled = true;
        panel->recordSnapshot(0, slider, s, false);
    }
    QVector<int> lastSet() const
    {
        return client.last(QStringLiteral("applyParameterSet")).arg(0).value<QVector<int>>();
    }
};

TEST_F(ParameterSetTest, OneRequestForTheWholeSetAndNoSendsPerControl)
{
    panel->setupForHdrImage();
    forget();
    // The HDR source starts in mode 1, so mode 2 forces a real change of button and page.
    // Parameter 20 is given its own red value, which the link from temperature 6000 would
    // otherwise overwrite.
    const Values v = preset({{0, 2}, {3, 70}, {9, 30}, {10, -20}, {18, 6000}, {20, 12}, {26, 100}, {32, 9}, {8, 0}});
    panel->applyParameterValues(v.data(), curve());

    // Many controls change, yet only the busy notice and one request may go out. A link left
    // active while the controls are being set would add its own call here.
    EXPECT_EQ(log().size(), 2) << log().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(client.calls.first().name, QStringLiteral("startProcessing"));
    EXPECT_EQ(client.calls.last().name, QStringLiteral("applyParameterSet"));
    const QVector<int> sent = lastSet();
    for (int id = 0; id < 37; ++id)
        EXPECT_EQ(sent[id], v[size_t(id)]) << id;
    EXPECT_EQ(client.last(QStringLiteral("applyParameterSet")).arg(1).value<QVector<QPoint>>(),
              QVector<QPoint>(curve()));

    EXPECT_TRUE(panel->EnhancerRadioButton->isChecked());
    EXPECT_FALSE(panel->widget_2->isHidden());
    EXPECT_TRUE(panel->widget_5->isHidden());
    EXPECT_EQ(panel->horizontalSlider_3->value(), 70);
    EXPECT_EQ(panel->horizontalSlider_8->value(), 30);
    EXPECT_EQ(panel->tempSlider->value(), 6000);
    EXPECT_EQ(panel->redSlider->value(), 12); // the set's own, over the colour link
    EXPECT_EQ(panel->horizontalSlider_28->value(), 9);
    // curve() gives four points; the closing corner is not counted by the editor.
    EXPECT_EQ(panel->toneCurve()->points().size(), 3);
    // Reset buttons follow the new values.
    EXPECT_TRUE(panel->reset1->isEnabled());
    EXPECT_TRUE(panel->reset3->isEnabled());
    EXPECT_TRUE(panel->reset5->isEnabled());
    // The set leaves this group at its defaults, so its button stays off even though the set as a
    // whole changed the panel.
    EXPECT_FALSE(panel->reset8->isEnabled());
    EXPECT_TRUE(panel->isModified());
    EXPECT_TRUE(window.modified);
    EXPECT_TRUE(window.busy);

    // The connections are back, once each.
    forget();
    // Each move must log exactly one call: a missing connection would give none, one made twice
    // would give two. The button and the drag below check the same for their own kinds of link.
    panel->horizontalSlider_8->setValue(31);
    panel->tempSlider->setValue(6100);
    EXPECT_EQ(log(), (QStringList{"setAlgorithmValue(9,31,1,1,0)", "setAlgorithmValue(18,6100,1,1,0)"}));
    forget();
    panel->CompressorRadioButton->click();
    EXPECT_EQ(log(), (QStringList{"startProcessing", "setAlgorithmValue(0,3,3,0,0)"}));
    forget();
    drag(panel->horizontalSlider_28, {4});
    EXPECT_EQ(log(), (QStringList{"startProcessing", "setAlgorithmValue(32,4,3,0,0)"}));
}

TEST_F(ParameterSetTest, ModeZeroChecksNoneAndHidesEveryPage)
{
    panel->setupForHdrImage();
    // Brings a mode page into view first, so that the hidden pages afterwards are the work of the
    // set.
    panel->EnhancerRadioButton->click();
    forget();
    const Values v = preset({{0, 0}});
    panel->applyParameterValues(v.data(), curve());
    EXPECT_TRUE(panel->NoneRadioButton->isChecked());
    for (QWidget* page : {panel->widget_2, panel->widget_3, panel->widget_5})
        EXPECT_TRUE(page->isHidden()) << page->objectName().toStdString();
    EXPECT_EQ(panel->modePage(), nullptr);
    EXPECT_EQ(client.count(QStringLiteral("setAlgorithmValue")), 0);
    EXPECT_EQ(lastSet()[0], 0);
}

TEST_F(ParameterSetTest, OutOfRangeValuesReachTheClientAsTheControlsHoldThem)
{
    loadLdr();
    const Values v = preset({{0, 7}, {9, 500}, {10, -999}, {18, 20000}, {32, 400}});
    panel->applyParameterValues(v.data(), curve());
    const QVector<int> sent = lastSet();
    // Mode 7 has no button and ends up as 0. The other values are cut to the sliders' ranges, so
    // 500 for parameter 9 arrives as that slider's maximum. What is sent is what the controls
    // hold, not what was passed in.
    EXPECT_EQ(sent[0], 0);
    EXPECT_EQ(sent[9], panel->horizontalSlider_8->maximum());
    EXPECT_EQ(sent[10], panel->horizontalSlider_9->minimum());
    EXPECT_EQ(sent[18], panel->tempSlider->maximum());
    EXPECT_EQ(sent[32], panel->horizontalSlider_28->maximum());
    // The history keeps the same clamped set.
    EXPECT_EQ(panel->historySteps().last().first().snapshot.values[9], panel->horizontalSlider_8->maximum());
}

struct AmountCase
{
    const char* name;
    int amount;
    // Expected "wait" property of the amount slider after the set: 2 where moves are sent live, 0
    // where they wait for the release.
    int wait;
    QStringList afterMove;    // moving the amount
    QStringList afterRelease; // then releasing it
};

class AmountAfterASet : public ParameterSetTest, public ::testing::WithParamInterface<AmountCase>
{
};

TEST_P(AmountAfterASet, IsLiveOrPendingWithOneLinkOfEachKind)
{
    const AmountCase& c = GetParam();
    loadLdr();
    // Parameter 8 is horizontalSlider_7, the amount, and parameter 7 the strength that goes with
    // it.
    const Values v = preset({{8, c.amount}, {7, 60}});
    panel->applyParameterValues(v.data(), curve());
    EXPECT_EQ(panel->horizontalSlider_7->property("wait").toInt(), c.wait);
    forget();
    // setSliderDown() makes the slider emit its pressed and released signals, so move and release
    // can be checked apart without mouse events.
    panel->horizontalSlider_7->setSliderDown(true);
    panel->horizontalSlider_7->setValue(c.amount + 5);
    EXPECT_EQ(log(), c.afterMove);
    forget();
    panel->horizontalSlider_7->setSliderDown(false);
    EXPECT_EQ(log(), c.afterRelease);
}

// "live": the amount moves from 40 to 45, is sent at once, and the release adds nothing.
// "pending": from 0 to 5 nothing is sent until the release, which then sends the amount 5 first
// and the strength 60 after it. A doubled link would show as a repeated entry in either list.
INSTANTIATE_TEST_SUITE_P(
    Amounts, AmountAfterASet,
    ::testing::Values(AmountCase{"live", 40, 2, {"setAlgorithmValue(8,45,1,1,0)"}, {}},
                      AmountCase{"pending", 0, 0, {},
                                 {"startProcessing", "setAlgorithmValue(8,5,3,0,1)", "setAlgorithmValue(7,60,3,0,0)"}}),
    [](const ::testing::TestParamInfo<AmountCase>& info) { return std::string(info.param.name); });

// --- Checkpoints ------------------------------------------------------------------

TEST_F(ParameterSetTest, APresetOnAFreshHistoryMakesTheBaseAndThePreset)
{
    loadLdr();
    const Values base = preset({});
    const Values v = preset({{9, 40}});
    panel->applyParameterValues(v.data(), curve());
    // With no steps yet, the state before the preset is stored as a set of its own. Without this
    // base there would be nothing to return to when the preset is undone.
    ASSERT_EQ(panel->historySize(), 2);
    EXPECT_EQ(panel->historyIndex(), 1);
    EXPECT_EQ(panel->historySteps()[0].first().entryType, 6);
    EXPECT_EQ(panel->historySteps()[0].first().snapshot.paramGroup, 8);
    EXPECT_EQ(panel->historySteps()[0].first().snapshot.values[9], 0);
    EXPECT_EQ(panel->historySteps()[1].first().snapshot.values[9], 40);
    EXPECT_TRUE(window.undoEnabled);
    EXPECT_FALSE(window.redoEnabled);
    forget();

    EXPECT_FALSE(panel->undoStep());
    EXPECT_EQ(panel->historyIndex(), 0);
    // undoStep() returns false because the base at index 0 is still in force, so the caller gets
    // no signal to turn Undo off. The panel does that itself.
    EXPECT_FALSE(window.undoEnabled);
    EXPECT_EQ(panel->horizontalSlider_8->value(), 0);
    EXPECT_EQ(client.count(QStringLiteral("applyParameterSet")), 1);
    const QVector<int> sent = lastSet();
    for (int id = 0; id < 37; ++id)
        EXPECT_EQ(sent[id], base[size_t(id)]) << id;
    EXPECT_EQ(panel->historySize(), 2); // re-applying records nothing

    // A direct call at the base changes nothing.
    forget();
    EXPECT_FALSE(panel->undoStep());
    EXPECT_TRUE(client.calls.isEmpty());

    EXPECT_TRUE(panel->redoStep());
    EXPECT_EQ(panel->historyIndex(), 1);
    EXPECT_EQ(panel->horizontalSlider_8->value(), 40);
    EXPECT_EQ(panel->historySize(), 2);
}

TEST_F(ParameterSetTest, TwoPresetsMakeThreeSteps)
{
    loadLdr();
    const Values a = preset({{9, 40}});
    const Values b = preset({{10, 25}});
    panel->applyParameterValues(a.data(), curve());
    panel->applyParameterValues(b.data(), curve());
    // Base, a and b. The second preset adds no checkpoint, since the step in force already is a
    // whole set.
    EXPECT_EQ(panel->historySize(), 3);
    EXPECT_FALSE(panel->undoStep());
    EXPECT_EQ(panel->historyIndex(), 1);
    EXPECT_EQ(panel->horizontalSlider_8->value(), 40);
    // b was built before a was applied, so its own value for parameter 9 is 0; the 40 above can
    // only come from re-applying a.
    EXPECT_EQ(panel->horizontalSlider_9->value(), 0);
    EXPECT_TRUE(window.undoEnabled);
}

TEST_F(ParameterSetTest, ASliderChangeThenAPresetUndoesOverTheCheckpoint)
{
    loadLdr();
    change(panel->horizontalSlider_8, 30);
    const Values v = preset({{9, 80}, {10, 15}});
    panel->applyParameterValues(v.data(), curve());
    // Slider change, checkpoint, preset. The step in force was a single change, so the full state
    // has to be stored before the preset replaces it.
    ASSERT_EQ(panel->historySize(), 3);
    EXPECT_EQ(panel->historySteps()[1].first().snapshot.values[9], 30); // the checkpoint before

    // One undo re-applies the checkpoint (the state after the slider change).
    forget();
    EXPECT_FALSE(panel->undoStep());
    EXPECT_EQ(panel->historyIndex(), 1);
    EXPECT_EQ(panel->horizontalSlider_8->value(), 30);
    EXPECT_EQ(panel->horizontalSlider_9->value(), 0);
    EXPECT_EQ(lastSet()[9], 30);

    // A second undo goes over the checkpoint and undoes the slider change.
    forget();
    // The checkpoint equals the state after the slider change, so stopping between the two would
    // be an undo without effect. The step goes from index 1 straight to -1 and sends no whole set.
    EXPECT_TRUE(panel->undoStep());
    EXPECT_EQ(panel->historyIndex(), -1);
    EXPECT_EQ(panel->horizontalSlider_8->value(), 0);
    EXPECT_EQ(client.count(QStringLiteral("applyParameterSet")), 0);

    // Redo: the slider change, then over the checkpoint to the preset.
    EXPECT_FALSE(panel->redoStep());
    EXPECT_EQ(panel->historyIndex(), 0);
    EXPECT_EQ(panel->horizontalSlider_8->value(), 30);
    // The same jump forwards: from index 0 over the checkpoint at 1 to the preset at 2, which is
    // the last step, hence true.
    EXPECT_TRUE(panel->redoStep());
    EXPECT_EQ(panel->historyIndex(), 2);
    EXPECT_EQ(panel->horizontalSlider_8->value(), 80);
    EXPECT_EQ(panel->horizontalSlider_9->value(), 15);
    EXPECT_EQ(panel->historySize(), 3);
}

// --- Faults mended -----------------------------------------------------------------

TEST_F(ParameterSetTest, ARotationAfterAPresetIsUndoneAndRedoneByItself)
{
    loadLdr();
    const Values v = preset({{9, 40}});
    panel->applyParameterValues(v.data(), curve());
    window.rotationValue = 90;
    ParamSnapshot turn;
    turn.value = 90;
    panel->recordSnapshot(3, nullptr, turn, false);
    forget();

    // The set below the rotation must not be applied again: undo looks for an earlier rotation,
    // finds none and uses 0, while the slider keeps the preset's 40.
    EXPECT_FALSE(panel->undoStep());
    EXPECT_EQ(window.rotationValue, 0);
    EXPECT_EQ(view->rotation(), 0);
    EXPECT_EQ(panel->historyIndex(), 1);
    EXPECT_EQ(client.count(QStringLiteral("applyParameterSet")), 0);
    EXPECT_EQ(panel->horizontalSlider_8->value(), 40);

    EXPECT_TRUE(panel->redoStep());
    EXPECT_EQ(window.rotationValue, 90);
    EXPECT_EQ(view->rotation(), 90);
}

TEST_F(ParameterSetTest, UndoAfterAPresetLooksTheValueUpInThePreset)
{
    loadLdr();
    const Values v = preset({{9, 40}, {10, 25}, {12, 10}});
    panel->applyParameterValues(v.data(), curve());
    change(panel->horizontalSlider_8, 60); // A
    change(panel->horizontalSlider_9, 70); // B
    forget();

    EXPECT_FALSE(panel->undoStep());
    // Change A concerns another slider, so the search goes on to the preset and takes 25 from its
    // value for parameter 10. Falling back to the slider's default would give 0.
    EXPECT_EQ(panel->horizontalSlider_9->value(), 25);
    EXPECT_EQ(panel->horizontalSlider_8->value(), 60);
    // The group's button from the latest change in the group (A).
    EXPECT_TRUE(panel->reset3->isEnabled());
    EXPECT_EQ(log(), (QStringList{"setAlgorithmValue(10,25,1,1,0)"}));

    // The curve and a tone-adjustment slider from the set as well.
    const AdjustmentHistoryEntry curveEntry{2, panel->toneCurve(), ParamSnapshot()};
    // Hand-made entries are enough here: the lookup works from the entry's kind and sender, while
    // the snapshot stays empty. Kinds 2, 5 and 4 stand for curve, mode and colour, and each finds
    // its values in the preset.
    const ParamSnapshot p = panel->previousSnapshot(curveEntry, false);
    EXPECT_EQ(p.curvePoints, QPolygonF(curve()));
    EXPECT_TRUE(p.resetEnabled);
    const AdjustmentHistoryEntry modeEntry{5, panel->NoneRadioButton, ParamSnapshot()};
    EXPECT_EQ(panel->previousSnapshot(modeEntry, false).value, 0);
    const AdjustmentHistoryEntry colourEntry{4, panel->tempSlider, ParamSnapshot()};
    EXPECT_EQ(panel->previousSnapshot(colourEntry, false).colorValues, (QVector<int>{4500, 550, 0, 0, 0}));
}

// --- Queries ------------------------------------------------------------------------

TEST_F(ParameterSetTest, ToneMappingValuesByKind)
{
    loadLdr();
    const Values v = preset({{1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 15}, {7, 17}, {8, 18}});
    panel->applyParameterValues(v.data(), curve());
    // Kind 3 returns the amount (parameter 8) before the strength (parameter 7), against the order
    // of their ids.
    const QVector<QVector<int>> expected{{11, 12}, {13, 14}, {15}, {18, 17}};
    for (int kind = 0; kind < 4; ++kind) {
        // Starts with three entries, more than any kind returns, so the comparison also proves
        // that the list is cut to the right length.
        QVector<int> out{-1, -1, -1};
        panel->toneMappingValues(kind, &out);
        EXPECT_EQ(out, expected[kind]) << kind;
    }
    QVector<int> untouched{5, 6, 7};
    panel->toneMappingValues(4, &untouched);
    EXPECT_EQ(untouched, (QVector<int>{5, 6, 7}));
}

TEST_F(ParameterSetTest, FineTuningValuesInTheirOrder)
{
    loadLdr();
    Values v{};
    QPolygon unused;
    panel->currentParameterValues(v.data(), &unused);
    const int ids[] = {9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 25, 26, 27, 28, 29, 30, 31, 32};
    // Small distinct numbers reveal any swapped position: parameter 9 gets 1, parameter 25 gets
    // 11. Temperature and tint sit at positions 8 and 9 and get 5000 and 600, away from their
    // neutral 4500 and 550, so that their group counts as changed.
    for (int i = 0; i < 18; ++i)
        v[size_t(ids[i])] = ids[i] == 18 ? 5000 : ids[i] == 19 ? 600 : i + 1;
    panel->applyParameterValues(v.data(), curve());

    // Two entries longer than needed: the query fills the first 18 and leaves the rest at -1.
    QVector<int> values(20, -1);
    QPolygon list;
    QVector<bool> states(7, false);
    panel->fineTuningValues(&values, &list, &states);
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(values[i], v[size_t(ids[i])]) << i;
    EXPECT_EQ(values[18], -1);
    EXPECT_EQ(list, curve());
    // reset3 .. reset9: every group differs from its defaults.
    EXPECT_EQ(states, QVector<bool>(7, true));
    panel->resetVignettes(false);
    // Null pointers skip the parts not wanted. The states begin with reset3, so reset8, the
    // vignettes' button, is at index 5.
    panel->fineTuningValues(nullptr, nullptr, &states);
    EXPECT_FALSE(states[5]);

    // A list that is too short is grown to 18 entries, whereas the longer one above kept its extra
    // ones.
    QVector<int> tooShort(3, 0);
    panel->fineTuningValues(&tooShort, nullptr, nullptr);
    EXPECT_EQ(tooShort.size(), 18);
}

} // namespace
