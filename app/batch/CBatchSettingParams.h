#pragma once

#include "ui_BatchSettingParams.h"

#include <QDialog>
#include <QHash>
#include <QPoint>
#include <QVector>

class QCloseEvent;
class QEvent;
class QKeyEvent;
class QMouseEvent;
class QSlider;

// The values a batch job applies to every picture: the strengths of one
// tone-mapping operator (three sections: 0 Balancer, 1 Enhancer,
// 2 Compressor) and eight global adjustments, each a slider paired with a
// number field. The dialog sends nothing: the job writer reads the sliders'
// values when a batch starts. OK commits what the shown section and the
// adjustments show, Close (and Escape) returns them to the committed values,
// Reset returns them to the defaults and commits every slider. Frameless,
// dragged by its top 30 pixels. GUI thread only.
class CBatchSettingParams : public QDialog, public Ui::BatchSettingParams
{
    Q_OBJECT

public:
    enum Section { Balancer = 0, Enhancer = 1, Compressor = 2 };

    explicit CBatchSettingParams(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CBatchSettingParams() override;

    // Shows one section, hides the two others and sets the header picture.
    void setMode(int type);
    int mode() const { return m_type; }

    // The value a slider returns to on Close.
    int committedValue(const QSlider* slider) const { return m_committed.value(slider); }

public slots:
    void onOkDeal();
    void onResetPanel();
    void onCancelDeal();
    // Writes `num` as text into the slider's field; the slider is `psender`,
    // or the signal's sender when it is null.
    void setNumLabel(int num, QObject* psender);
    void setNumLabel(int num);
    void onEditingFinished();
    void onTextChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QVector<QSlider*> allSliders() const;
    QVector<QLineEdit*> allFields() const;
    // The shown section's sliders and the eight adjustment sliders.
    QVector<QSlider*> sectionSliders() const;
    QVector<QSlider*> adjustmentSliders() const;
    void commit(const QVector<QSlider*>& sliders);
    void clearFieldFocus();
    void restoreFieldText(QLineEdit* field);

    int m_type = Balancer;
    QHash<const QSlider*, int> m_committed;
    bool m_textChanged = false;
    // Set while the dialog writes a field itself, so that only the user's
    // typing marks a field as changed.
    bool m_writingText = false;
    QPoint m_pressPoint;
    bool m_dragging = false;
};
