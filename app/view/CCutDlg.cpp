#include "CCutDlg.h"

#include "CCutMinview.h"
#include "CCutView.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

namespace {

constexpr int kDragStrip = 29; // height of the top strip that moves the window

// The field's text as a number of pixels: digits only. A run of digits too
// long for an int counts as INT_MAX (it is above every maximum).
bool parseDigits(const QString& text, int& value)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    value = ok && v <= std::numeric_limits<int>::max() ? int(v) : std::numeric_limits<int>::max();
    return true;
}

} // namespace

CCutDlg::CCutDlg(QWidget* parent, IMainWindowServices* mainWindow) : QDialog(parent)
{
    setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);

    connect(Ui::CutDialog::heightEdit, &QLineEdit::editingFinished, this, &CCutDlg::onEditingFinished);
    connect(Ui::CutDialog::widthEdit, &QLineEdit::editingFinished, this, &CCutDlg::onEditingFinished);

    m_mainWindow = mainWindow;
    m_cutView = new CCutView(this);
    m_cutView->setHost(this);
    borderLayout->addWidget(m_cutView);
    m_minView = new CCutMinview(this);
    minviewborderlayout->addWidget(m_minView);

    m_constraintGroup = new QButtonGroup(this);
    QPushButton* const buttons[12] = {constrainBtn0, constrainBtn1, constrainBtn2, constrainBtn3,
                                      constrainBtn4, constrainBtn5, constrainBtn6, constrainBtn7,
                                      constrainBtn8, constrainBtn9, constrainBtn10, constrainBtn11};
    for (int id = 0; id < 12; ++id)
        m_constraintGroup->addButton(buttons[id], id);

    m_lock = false;
    m_rotateValue = 0;
    m_rotateMin = -20;
    m_rotateMax = 20;

    makeConnections();

    pbtReset->setEnabled(false);
    pbtConfirm->setEnabled(false);
    pbtAdjust->setEnabled(true);
    pbtZoomIn->setEnabled(true);
    pbtZoomOut->setEnabled(true);
    zoomSlider->setEnabled(true);

    pbtUndo->setShortcut(QKeySequence::Undo);
    pbtRedo->setShortcut(QKeySequence::Redo);
}

CCutDlg::~CCutDlg()
{
    // QDialog's destructor hides the window, and a field losing the focus
    // then would finish its edit in a dialog that is no longer whole.
    QObject::disconnect(Ui::CutDialog::widthEdit, nullptr, this, nullptr);
    QObject::disconnect(Ui::CutDialog::heightEdit, nullptr, this, nullptr);
    delete m_cutView;
    delete m_minView;
    delete m_constraintGroup;
}

void CCutDlg::makeConnections()
{
    CCutView* view = m_cutView;
    connect(m_constraintGroup, &QButtonGroup::idClicked, this, &CCutDlg::onCutSizeChanged);
    connect(pbtConfirm, &QPushButton::clicked, this, &CCutDlg::onConfirm);
    connect(view, &CCutView::sigCutSizeChange, this, &CCutDlg::setCutSize);
    connect(view, &CCutView::sigSetMaxSize, this, &CCutDlg::setMaxSize);
    connect(view, &CCutView::sigInitZoomSlider, this, &CCutDlg::initSlider);
    connect(view, &CCutView::sigUpdateZoomSlider, this, &CCutDlg::onUpdateZoomSlider);
    connect(view, &CCutView::sigInitRotateSlider, this, &CCutDlg::initRotate);
    connect(view, &CCutView::sigUpdateUndo, this, &CCutDlg::setUndoEnable);
    connect(view, &CCutView::sigUpdateReset, this, &CCutDlg::setResetEnable);
    connect(view, &CCutView::sigInitCutDlg, this, &CCutDlg::onInitDlg);
    connect(Ui::CutDialog::widthEdit, &QLineEdit::textEdited, this, &CCutDlg::lineChangedDealing);
    connect(Ui::CutDialog::heightEdit, &QLineEdit::textEdited, this, &CCutDlg::lineChangedDealing);
    connect(cbLock, &QCheckBox::toggled, this, &CCutDlg::onCheckGroup);
    connect(zoomSlider, &QSlider::actionTriggered, this, &CCutDlg::onZoomSliderChanged);
    connect(pbtAdjust, &QPushButton::clicked, this, &CCutDlg::onAdjustScreen);
    connect(pbtCancel, &QPushButton::clicked, this, &CCutDlg::onClose);

    connect(this, &CCutDlg::sigChangeWidth, view, &CCutView::onCutWidthChange);
    connect(this, &CCutDlg::sigChangeHeight, view, &CCutView::onCutHeightChange);
    connect(this, &CCutDlg::sigZoomOut, view, &CCutView::onZoomOut);
    connect(this, &CCutDlg::sigZoomIn, view, &CCutView::onZoomIn);
    connect(this, &CCutDlg::sigRotate, view, &CCutView::onRotate);

    connect(pbtZoomIn, &QPushButton::clicked, view, &CCutView::onZoomIn);
    connect(pbtZoomOut, &QPushButton::clicked, view, &CCutView::onZoomOut);
    connect(pbtUndo, &QPushButton::clicked, view, &CCutView::onUndo);
    connect(pbtRedo, &QPushButton::clicked, view, &CCutView::onRedo);
    connect(pbtReset, &QPushButton::clicked, view, &CCutView::onReset);

    connect(view, &CCutView::sigInitMinView, m_minView, &CCutMinview::initCutMinView);
    connect(view, &CCutView::sigUpdateMinView, m_minView, &CCutMinview::onUpdateMinView);
    connect(m_minView, &CCutMinview::sigPositonChanged, view, &CCutView::onMinImgRectChanged);
    connect(m_minView, &CCutMinview::sigWheelEvt, view, &CCutView::onMinviewWheelEvt);
}

double CCutDlg::constraintRatio(int id)
{
    static const double ratios[12] = {0.0, 1.0, 1.5, 4.0 / 3.0, 2.0 / 3.0, 5.0 / 3.0,
                                      5.0 / 7.0, 1.4, 0.8, 1.2, 16.0 / 9.0, 1.6};
    return id >= 1 && id <= 11 ? ratios[id] : 0.0;
}

QSize CCutDlg::minViewSize() const
{
    return m_minView ? m_minView->size() : QSize();
}

void CCutDlg::initImage(const QImage& image, int a, int b)
{
    // A null picture leaves the crop view empty: nothing to cut, confirm
    // stays disabled.
    m_cutView->setImage(image, a, b);
    setCutSize(image.width(), image.height());
    m_cutView->clearHistory();

    constrainBtn0->setChecked(true);
    m_constraint = 0;
    m_lock = false;
    cbLock->setChecked(false);

    pbtReset->setEnabled(false);
    pbtConfirm->setEnabled(false);
    pbtUndo->setEnabled(false);
    pbtRedo->setEnabled(false);
    pbtAdjust->setEnabled(true);
    pbtZoomIn->setEnabled(true);
    pbtZoomOut->setEnabled(true);
    zoomSlider->setEnabled(true);

    m_dragging = false;
    update();
}

// ---- constraints ----------------------------------------------------------

void CCutDlg::onCutSizeChanged(int id)
{
    m_constraint = id;
    // Unlocking runs onCheckGroup(false), which comes back here once with
    // the lock already off.
    if (m_lock)
        cbLock->setChecked(false);
    if (id == 0) {
        m_cutView->fitRatio(0.0, false);
    } else {
        m_cutView->fitRatio(constraintRatio(id), false);
        m_cutView->repaint();
    }
}

void CCutDlg::onCheckGroup(bool tag)
{
    // Locked: no ratio button is checked; unlocked: the current one again.
    m_constraintGroup->setExclusive(!tag);
    if (QAbstractButton* current = m_constraintGroup->button(m_constraint))
        current->setChecked(!tag);
    m_lock = tag;
    if (tag) {
        m_cutView->fitRatio(m_cutView->imageAspect(), true);
        m_cutView->repaint();
    } else {
        onCutSizeChanged(m_constraint);
    }
    m_cutView->clampDragToMinimum();
}

// ---- size fields ----------------------------------------------------------

void CCutDlg::setCutSize(int width, int height)
{
    if (width == m_currentWidth && height == m_currentHeight)
        return;
    m_currentWidth = width;
    m_currentHeight = height;
    Ui::CutDialog::widthEdit->setText(QString::number(width));
    Ui::CutDialog::heightEdit->setText(QString::number(height));
}

void CCutDlg::setMaxSize(int width, int height, int /*minLen*/)
{
    m_maxWidth = width;
    m_maxHeight = height;
}

void CCutDlg::lineChangedDealing(const QString& /*text*/)
{
    auto* edit = qobject_cast<QLineEdit*>(sender());
    if (!edit)
        return;
    const bool isWidth = edit == Ui::CutDialog::widthEdit;
    QString text = edit->text();
    const int p = edit->cursorPosition();
    if (p >= 1 && p <= text.size()) {
        const QChar c = text.at(p - 1);
        if (c < QLatin1Char('0') || c > QLatin1Char('9') || (c == QLatin1Char('0') && p == 1)) {
            edit->setText(QString::number(isWidth ? m_currentWidth : m_currentHeight));
            edit->end(false);
            text = edit->text();
        }
    }
    int value = 0;
    if (!parseDigits(text, value))
        return;
    const int maximum = isWidth ? m_maxWidth : m_maxHeight;
    if (value > maximum) {
        edit->setText(QString::number(maximum));
        edit->end(false);
        value = maximum;
    }
    if (isWidth) {
        m_currentWidth = value;
        emit sigChangeWidth(m_currentWidth, m_lock);
    } else {
        m_currentHeight = value;
        emit sigChangeHeight(m_currentHeight, m_lock);
    }
}

void CCutDlg::onEditingFinished()
{
    auto* edit = qobject_cast<QLineEdit*>(sender());
    if (!edit)
        return;
    int minWidth = 0, minHeight = 0;
    m_cutView->minimumCropSize(minWidth, minHeight);
    int value = 0;
    if (!parseDigits(edit->text(), value))
        value = 0;
    // The field's own number is sent, not the stored one: the crop view
    // writes the fields when it paints without storing (a ratio button, a
    // drag), and a stored size sent back then would resize the rectangle to
    // a stale size, past the picture's edge. Typing has already held the
    // number to the maximum.
    if (edit == Ui::CutDialog::widthEdit) {
        if (value < minWidth) {
            value = minWidth;
            edit->setText(QString::number(minWidth));
        }
        m_currentWidth = value;
        emit sigChangeWidth(m_currentWidth, m_lock);
    } else {
        if (value < minHeight) {
            value = minHeight;
            edit->setText(QString::number(minHeight));
        }
        m_currentHeight = value;
        emit sigChangeHeight(m_currentHeight, m_lock);
    }
}

// ---- zoom -----------------------------------------------------------------

void CCutDlg::initSlider(int maxZoomNum)
{
    m_sliderMemory = 0;
    zoomSlider->setRange(0, maxZoomNum);
    zoomSlider->setValue(0);
    zoomSlider->setPageStep(2);
}

void CCutDlg::onZoomSliderChanged(int /*action*/)
{
    // Each step comes back through the crop view as onUpdateZoomSlider,
    // which moves the memory along.
    const int p = zoomSlider->sliderPosition();
    if (p > m_sliderMemory) {
        for (int i = p - m_sliderMemory; i > 0; --i) {
            emit sigZoomIn();
            m_minView->repaint();
        }
    } else if (p < m_sliderMemory) {
        for (int i = m_sliderMemory - p; i > 0; --i) {
            emit sigZoomOut();
            m_minView->repaint();
        }
    }
    m_sliderMemory = p;
}

void CCutDlg::onUpdateZoomSlider(int zoom)
{
    if (zoom == 1)
        ++m_sliderMemory;
    else if (zoom == -1)
        --m_sliderMemory;
    zoomSlider->setValue(m_sliderMemory);
}

void CCutDlg::onAdjustScreen()
{
    // The slider tracks: the first call already steps back to the fit level.
    zoomSlider->setSliderPosition(0);
    zoomSlider->triggerAction(QAbstractSlider::SliderMove);
}

// ---- straightening --------------------------------------------------------

void CCutDlg::initRotate()
{
    m_rotateValue = 0;
}

void CCutDlg::onRotateSliderChanged(int /*value*/)
{
    m_rotateValue = qBound(m_rotateMin, m_rotateValue, m_rotateMax);
    emit sigRotate(m_rotateValue);
    m_minView->update();
}

// ---- history and end ------------------------------------------------------

void CCutDlg::setUndoEnable(bool undoTag, bool redoTag)
{
    pbtUndo->setEnabled(undoTag);
    pbtRedo->setEnabled(redoTag);
}

void CCutDlg::setResetEnable(bool tag)
{
    pbtReset->setEnabled(tag);
    pbtConfirm->setEnabled(tag);
}

void CCutDlg::onInitDlg()
{
    constrainBtn0->setChecked(true);
    m_constraint = 0;
    m_lock = false;
    m_rotateValue = 0;
    // When it was checked, toggled runs onCheckGroup(false), which
    // re-applies the free constraint.
    cbLock->setChecked(false);
}

void CCutDlg::onConfirm()
{
    if (!m_cutView->hasUndo()) {
        close(); // nothing cut: rejected, nothing handed over
        return;
    }
    const CropState state = m_cutView->currentCropState();
    const QSize initial = m_cutView->initialImageSize();
    const QVector<double> record{state.offset.x(),  state.offset.y(), state.box.value(2), state.box.value(3),
                                 state.angle,       double(initial.width()), double(initial.height())};
    if (m_mainWindow)
        m_mainWindow->onCropConfirmed(m_cutView->currentImage(), record);
    // Accepted, so that the main window leaves its busy state to the crop's
    // answers instead of refitting while the crop runs.
    accept();
}

void CCutDlg::onClose()
{
    reject();
}

// ---- window ---------------------------------------------------------------

void CCutDlg::mousePressEvent(QMouseEvent* event)
{
    if (QRect(x(), y(), width(), kDragStrip).contains(event->globalPos())) {
        m_dragging = true;
        m_dragOrigin = event->globalPos();
    }
    // A press on the background finishes the field being edited.
    Ui::CutDialog::widthEdit->clearFocus();
    Ui::CutDialog::heightEdit->clearFocus();
}

void CCutDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const QPoint g = event->globalPos();
    int nx = x() + g.x() - m_dragOrigin.x();
    int ny = y() + g.y() - m_dragOrigin.y();
    // The limits are those of the screen the dialog is on.
    const QScreen* s = screen();
    const QRect area = s ? s->availableGeometry() : QRect(0, 0, width(), height());
    if (nx < area.left())
        nx = area.left();
    else if (nx + width() > area.left() + area.width())
        nx = area.left() + area.width() - width();
    if (ny < area.top())
        ny = area.top();
    else if (ny + height() > area.top() + area.height())
        ny = area.top() + area.height() - height();
    move(nx, ny);
    m_dragOrigin = g;
}

void CCutDlg::mouseReleaseEvent(QMouseEvent* /*event*/)
{
    m_dragging = false;
}

void CCutDlg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept(); // no default button
        return;
    case Qt::Key_Escape:
        reject();
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
}
