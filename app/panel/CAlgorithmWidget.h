#pragma once

#include "ParamSnapshot.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QVector>
#include <QWidget>

#include <array>

class CMainWindow;
class CRenderViewWidget;
class QScrollArea;

// The adjustment panel beside the image view, in the form the main window
// needs until the panel with its sliders, presets and curve arrives: it keeps
// the image kind, the enabled and modified states, the default adjustment
// values of the parameter table, the latest small preview and the undo
// history of rotations (type 3), which restores the window's and the view's
// rotation. GUI thread only.
class CAlgorithmWidget : public QWidget
{
    Q_OBJECT

public:
    // 42 int values indexed by AlgorithmParameterId (id 33: the rotation).
    using ParameterValues = std::array<int, 42>;

    CAlgorithmWidget(QWidget* parent, CMainWindow* mainWindow, CRenderViewWidget* view);
    ~CAlgorithmWidget() override;

    void setupForLdrImage();
    void setupForRawImage();
    void setupForHdrImage();
    void setupForMergedHdrImage(bool enableToneMapping);
    void setPanelEnabled(bool enabled);
    bool isModified() const { return m_modified; }
    void setModified(bool modified);
    void currentParameterValues(ParameterValues& values, QVector<QPoint>& curve) const;
    void toneMappingValues(int mode, QList<int>& values) const;
    void markNextPreviewAsOriginal() { m_nextIsOriginal = true; }
    void showHistogramOf(bool source) { m_showingSource = source; }
    bool recordSnapshot(int entryType, QObject* sender, const ParamSnapshot& snapshot, bool merge);
    bool undoStep();
    bool redoStep();
    void reloadPresetList() {}
    QImage latestSmallPreview() const { return m_latestPreview; }
    QImage originalSmallPreview() const { return m_originalPreview; }
    // 0 LDR, 1 raw or 16-bit, 2 HDR file, 3 merged set.
    int imageKind() const { return m_imageKind; }
    bool toneMappingEnabled() const { return m_toneMappingEnabled; }
    bool panelEnabled() const { return m_panelEnabled; }
    QScrollArea* scrollArea() const { return m_scrollArea; }
    int historyIndex() const { return m_historyIndex; }
    int historySize() const { return m_history.size(); }

signals:
    void algValueChanged();

public slots:
    void onSetRGB(QRgb rgb);
    void onUpdateBackgroundImg(int iCmdId, QImage img);
    void setMousePickerEnabled();
    void onSetTempAndTint(int temp, int tint);

private:
    // The rotation in force after the steps up to index (0 when none).
    int rotationAt(int index) const;
    void applyRotation(int degrees);

    CMainWindow* m_mainWindow;
    CRenderViewWidget* m_view;
    QScrollArea* m_scrollArea = nullptr;
    int m_imageKind = 0;
    bool m_toneMappingEnabled = true;
    bool m_panelEnabled = true;
    bool m_modified = false;
    bool m_nextIsOriginal = false;
    bool m_showingSource = false;
    QImage m_latestPreview;
    QImage m_originalPreview;
    QVector<QVector<AdjustmentHistoryEntry>> m_history;
    int m_historyIndex = -1;
};
