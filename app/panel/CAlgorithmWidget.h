#pragma once

#include "AdjustmentParameters.h"
#include "ParamSnapshot.h"
#include "ui_AlgorithmWidget.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QPolygon>
#include <QSet>
#include <QVector>
#include <QWidget>

#include <array>

class CCurveWidget;
class CHistogram;
class CParameterSettingLog;
class IMainWindowServices;
class CRenderViewWidget;
class QCursor;
class QRegExpValidator;

// The adjustment panel beside the image view: the tone-mapping modes and
// strengths, basic adjustment, colour, noise reduction and the hidden groups
// (auto enhancement, tone adjustment with the tone curve, vignettes, detail).
// Every control hands its value to the engine client (gVxClient) either live
// (command id 1, coalescing) or once on release (command id 3, after the main
// window's busy state); which one is fixed by the connections made at
// construction. Controls find their partners through dynamic properties
// ("algorithm", "wait", "group", "resetBt", "defaultValue", "lineEdit",
// "slider", "showMin", "showMax", "type", "widget"; pointers as unsigned
// 64-bit integers). Setting a control from code never sends twice: the code
// cuts the reacting connection, makes the change and restores it.
//
// One undo history keeps the panel's own changes (sliders, resets, the tone
// curve, modes, white balance, whole parameter sets), the main window's
// rotations and the image view's crops (CAlgorithmWidgetHistory.cpp); whole
// sets are applied in CAlgorithmWidgetParameterSets.cpp. GUI thread only.
class CAlgorithmWidget : public QWidget, public Ui::AlgorithmWidget
{
    Q_OBJECT

public:
    // 42 int values indexed by AlgorithmParameterId.
    using ParameterValues = std::array<int, 42>;

    CAlgorithmWidget(QWidget* parent, IMainWindowServices* mainWindow, CRenderViewWidget* renderView);
    ~CAlgorithmWidget() override;

    // Start states for a newly loaded source.
    void setupForLdrImage();
    void setupForRawImage();
    void setupForHdrImage();
    void setupForMergedHdrImage(bool enable);

    void setPanelEnabled(bool enable);
    // The unsaved mark: off exactly while the picture's state is the one last
    // saved or opened, wherever undo and redo lead.
    bool isModified() const { return modified; }
    // false: the picture as it stands now is the one in the file (a save
    // ended); true: it matches no file. Sets the mark and tells the window.
    void setModified(bool m);
    // A save ended whose file holds the picture as it was opened or merged,
    // before every step of the history (a Radiance or OpenEXR file): that
    // state is the saved one, so the mark stays while any step is in force
    // and goes when undo leads back to it. Tells the window.
    void setStartStateSaved();
    // Takes the text typed into a value box and not yet taken, as Return
    // does; text the box would not accept shows the slider's number again.
    // Runs by itself before any other input of the program is handled (a
    // key that fires an action, a click elsewhere, closing the window).
    void commitTypedValue();

    // Fills ids 0 to 5, 7 to 16, 18 to 22 and 25 to 32 of `values` (slider
    // positions in each slider's own range) and replaces `curve` with the
    // curve point list (reference size last). Other entries stay as given.
    void currentParameterValues(int* values, QPolygon* curve) const;
    void currentParameterValues(ParameterValues& values, QVector<QPoint>& curve) const;
    // One mode's strengths: 0 Balancer, 1 Enhancer, 2 Compressor, 3 auto
    // enhancement (amount, strength); replaces `values` (another mode leaves
    // it as it is).
    void toneMappingValues(int mode, QList<int>& values) const;

    void markNextPreviewAsOriginal() { nextPreviewIsOriginal = true; }
    void showHistogramOf(bool before);
    void reloadPresetList();
    // Presets panel: the embedded CParameterSettingLog, for the tests.
    CParameterSettingLog* parameterSettingLog() const { return presetsPanel; }
    QImage latestSmallPreview() const { return smallPreview; }
    QImage originalSmallPreview() const { return beforePreview; }

    // Sending connections, cut and restored group by group.
    void disconnectAmount();
    void connectAmount();
    void disconnectBasicAdjustment();
    void connectBasicAdjustment();
    void disconnectToneAdjustment();
    void connectToneAdjustment();
    void disconnectColor();
    void connectColor();
    void disconnectDetail();
    void connectDetail();
    void disconnectVignettes();
    void connectVignettes();
    void disconnectToneMappingModes();
    void connectToneMappingModes();
    void disconnectSliders();
    void connectSliders();

    void resetAllControls();
    void refreshGroupStates();

    // Undo history (CAlgorithmWidgetHistory.cpp).
    bool recordSnapshot(int entryType, QObject* sender, const ParamSnapshot& snapshot, bool merge);
    bool recordCurveSnapshot(bool reset);
    void recordColorSnapshot(QVector<int> colorValues, bool resetEnabled);
    // The snapshot the entry's control had in force before: searched from
    // the step in force (the one before it with skipCurrentStep) downward,
    // the control's default when nothing earlier names it.
    ParamSnapshot previousSnapshot(const AdjustmentHistoryEntry& entry, bool skipCurrentStep) const;
    void clearHistory();
    // True when nothing is left to undo afterwards (or nothing was).
    bool undoStep();
    // True when the last step is in force afterwards (or already was).
    bool redoStep();
    // Sets temperature, tint, red, green, blue without their links and sends
    // parameter 23 with temperature and tint.
    void applyColorValues(QVector<int> colorValues);
    const QVector<QVector<AdjustmentHistoryEntry>>& historySteps() const { return m_history; }

    // Whole parameter sets (CAlgorithmWidgetParameterSets.cpp).
    // Puts a set (at least 37 ints indexed by parameter id) and a curve point
    // list into the panel and hands it to the client in one request; a
    // preset load (fromHistory false) records before/after checkpoints.
    void applyParameterValues(const int* values, const QPolygon& curve, bool fromHistory = false);
    // One mode's slider positions into *out (kind 0 to 3; another kind
    // leaves *out unchanged).
    void toneMappingValues(int kind, QVector<int>* out) const;
    // Elements 0..17 of *values: ids 9-16, 18, 19, 25-32; *curve: the curve
    // point list; elements 0..6 of *groupStates: reset3 to reset9 enabled.
    void fineTuningValues(QVector<int>* values, QPolygon* curve, QVector<bool>* groupStates) const;

    // Read access for the main window and the tests.
    int sourceKind() const { return m_sourceKind; }
    // Which start state the main window chose last (0 LDR, 1 raw or 16-bit,
    // 2 HDR file, 3 merged set; raw shares sourceKind 0 with LDR) and the
    // argument of the last merged set-up: the window's tests tell them apart.
    int imageKind() const { return m_startState; }
    bool toneMappingEnabled() const { return m_startEnabled; }
    bool panelEnabled() const;
    QScrollArea* scrollArea() const { return Ui::AlgorithmWidget::scrollArea; }
    int historyIndex() const { return m_historyIndex; }
    int historySize() const { return m_history.size(); }
    CCurveWidget* toneCurve() const { return curveWidget; }
    QWidget* modePage() const { return currentModePage; }
    bool pickerMode() const { return pickerActive; }

signals:
    void algValueChanged();

public slots:
    void onSetTempAndTint(int temp, int tint, bool record = true);
    void setMousePickerEnabled();
    void onSetRGB(QRgb rgb);
    void onUpdateBackgroundImg(int cmdId, QImage picture);
    void autoScroll(bool change);
    void onWaitValueChanged(QObject* obj = nullptr);
    void onFirstCallBlendAlgorithmChanged();
    void onSliderValueChanged(int value, QObject* source = nullptr);
    void onCurveStateChange(bool record, bool program = false);
    void toneMappingWidgetChange(bool change, QObject* source = nullptr);
    void onAutoWhiteBalance();
    void setNumLabel(int num);
    void setSomeEnabled(int num);
    void resetToneMapping(bool onlyInterface, bool record = true);
    void resetAutoEnhancement(bool onlyInterface, bool record = true);
    void resetBasicAdjustment(bool onlyInterface, bool record = true);
    void resetToneAdjustment(bool onlyInterface, bool record = true);
    void resetCurve(bool onlyInterface, bool record = true);
    void resetColor(bool onlyInterface, bool record = true);
    void resetDetail(bool onlyInterface, bool record = true);
    void resetVignettes(bool onlyInterface, bool record = true);
    void resetNoiseReduction(bool onlyInterface, bool record = true);
    void enableToneMappingResetBt();
    void enableAutoEnhancementResetBt();
    void enableBasicAdjustmentResetBt();
    void enableToneAdjustmentResetBt();
    void enableCurveResetBt(bool change);
    void enableColorResetBt();
    void enableDetailResetBt();
    void enableVignettesResetBt();
    void enableNoiseReductionResetBt();
    void colorRGBChange(bool flag = false);
    void colorTempTintChange(bool flag = false);
    void onSetEditingText(int value);
    void onEditingFinished();
    void onTextChanged(QString text);
    void disconnect_LineEditTextChange();
    void connect_LineEditTextChange();
    void onUpdateCutValueconst(QVector<double> value);
    void onShowParameterSettingLog();
    void onmousePickerchecked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

    // Value boxes, event filter, white balance and picker (CAlgorithmWidgetValueBoxes.cpp, CAlgorithmWidgetColor.cpp).
private:
    // How a slider's position reads in its box, from its "showMin" and range.
    enum class DisplayScale { IntRange, RealRange, Identity, Percent };
    static DisplayScale displayScale(const QSlider* slider);
    // The number the user reads for position `value` of `slider`, as text.
    static QString shownText(const QSlider* slider, int value);
    // Shows position `value` in the slider's "lineEdit" box.
    void showSliderValue(int value, QSlider* slider);
    // Writes `text` into `box` without the box's own reactions; a box the
    // panel writes holds nothing typed any more.
    void writeBox(QLineEdit* box, const QString& text);
    // The colour link once, with a colour entry, when an edit of a colour
    // slider ends (release or typed value).
    void finishColourEdit(QSlider* slider);
    void recordColour(int temp, int tint, int red, int green, int blue);
    // The picker cursor, or the plain arrow when its picture is missing.
    QCursor pickerShape() const;
    // Takes the typed text of `box` to its slider, records it and shows the
    // number applied (Return, a focus-out, commitTypedValue).
    void takeTypedValue(QLineEdit* box);
    // A typed position the slider took: sent where the slider would only
    // send on release, and recorded.
    void sendAndRecordTyped(QSlider* slider, int position);
    void noteTyped(QObject* box);
    bool forgetTyped(const QObject* box);
    // The program's input while a box holds typed text: what would act
    // before the text is taken takes it first.
    void beforeOtherInput(QObject* watched, QEvent* event);
    // The boxes typed into since the panel last wrote them: a focus-out
    // takes only text the user typed, never a number the panel showed.
    QSet<const QObject*> m_typedBoxes;
    // Watches the whole program's events while m_typedBoxes is not empty.
    QObject* m_typedValueHook = nullptr;
    // The slider the left button went down on and its position then, and a
    // slider whose release left that position as it was: its
    // sliderReleased() that follows sends nothing.
    QSlider* m_pressedSlider = nullptr;
    int m_positionAtPress = 0;
    QSlider* m_unmovedRelease = nullptr;
    bool takeUnmovedRelease(QObject* slider);

private:
    enum class FirstChange { Full, ModifiedOnly };

    void buildVocabulary();
    void setupTitlesModesAndCurve();
    void makeSendingConnections();
    void firstChange(FirstChange kind);
    void tidyModePages();
    void applyStartState(bool enable, QRadioButton* mode, bool noneShown, int kind);
    void endPickerMode();
    QPolygon curvePointList() const;
    void sendCurve(const QPolygon& list, bool coalesce);
    void setSliders(std::initializer_list<QSlider*> list, std::initializer_list<int> values);
    static void disableButton(QPushButton* button);
    static void enableButton(QPushButton* button);
    void recordReset(int group, std::initializer_list<QObject*> senders, std::initializer_list<int> values);
    // Framed sending: each id switched off, set, switched on (the tone
    // mapping reset frames id by id, the others in three passes).
    void sendFramed(std::initializer_list<Vesk::AlgorithmParameterId> ids, std::initializer_list<int> values,
                    Vesk::CommandId cmdId, bool idById);
    // The slider of a parameter (null for the tone-mapping type and curve).
    QSlider* sliderOf(Vesk::AlgorithmParameterId id) const;

    // Main-window services the panel uses.
    void windowStartProcessing();
    void windowSetModified(bool m);
    void windowUpdateEditState(bool enable);
    void windowSetUndoRedo(bool undo, bool redo);
    void windowRestoreRotation(int degrees);

    // Undo history helpers (CAlgorithmWidgetHistory.cpp).
    bool undoOneStep();
    bool redoOneStep();
    // The step whose state `index` stands for: a whole set recorded right
    // after a step of another kind (or first) is a checkpoint of the state
    // before it.
    int stateIndex(int index) const;
    bool savedStateInForce() const { return stateIndex(m_historyIndex) == m_savedIndex; }
    // The mark and the window's mark from the history's position.
    void followSavedState();
    // Nothing changed after all (a drag back to its start, an answer equal
    // to the positions): a mark raised on the way goes where the saved state
    // is in force.
    void dropMarkIfUnchanged();
    void cutRedoTail();
    void appendStep(const AdjustmentHistoryEntry& entry);
    void restoreSliderValue(QSlider* slider, int value, bool resetEnabled, bool undo);
    void undoReset(const QVector<AdjustmentHistoryEntry>& step);
    void redoReset(const QVector<AdjustmentHistoryEntry>& step);
    void applyCurveChoice(const ParamSnapshot& snapshot);
    void applyModeButton(QObject* button, int mode, bool resetEnabled);
    QVector<double> defaultCropState() const;
    ParamSnapshot snapshotFromSet(const AdjustmentHistoryEntry& entry, const ParamSnapshot& set) const;
    ParamSnapshot currentSetSnapshot() const;
    // The parameter id a control's value goes to (red, green, blue: 20 to 22).
    int parameterIdOf(const QObject* control) const;

    IMainWindowServices* mainWindow;
    CRenderViewWidget* renderView;
    CCurveWidget* curveWidget = nullptr;
    CHistogram* histogram = nullptr;
    // Presets panel, placed in horizontalLayout_58.
    CParameterSettingLog* presetsPanel = nullptr;
    QCursor* pickerCursor = nullptr;
    bool pickerActive = false;
    bool modified = false;
    QWidget* currentModePage = nullptr;
    QImage smallPreview;
    QImage beforePreview;
    bool nextPreviewIsOriginal = false;
    int m_sourceKind = 0;
    int m_startState = 0;
    bool m_startEnabled = true;
    QRegExpValidator* m_percentValidator = nullptr;
    QRegExpValidator* m_signed100Validator = nullptr;
    QRegExpValidator* m_signed150Validator = nullptr;
    QVector<QVector<AdjustmentHistoryEntry>> m_history;
    int m_historyIndex = -1;
    // The state index (stateIndex) last saved or opened; kNoSavedState when
    // the picture was never saved (a merged set) or the history branched
    // past it.
    static constexpr int kNoSavedState = -2;
    // The state before the first step: the picture as opened or merged.
    static constexpr int kStartState = -1;
    int m_savedIndex = kStartState;
};
