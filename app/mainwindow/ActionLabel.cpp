/*
 * Draws one picture tile with its caption and turns mouse gestures on it into signals or a drop on
 * the view. A press either emits its click at once or sets a pending flag, a move marks a drag,
 * and the release then makes the drop or emits the postponed click. These choices rest on the key
 * and selection that the last setDropZone() call stored, so that call has to come before the
 * gesture it should affect.
 */
#include "ActionLabel.h"

#include "CMainWindow.h"

#include <QCursor>
#include <QFont>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// The picture drawn in a tile: the source scaled into 70 x 50.
QPixmap tilePicture(const QPixmap& pixmap)
{
    if (pixmap.isNull())
        return QPixmap();
    return pixmap.scaled(70, 50, Qt::KeepAspectRatio, Qt::FastTransformation);
}

bool plainLeft(const QMouseEvent* event)
{
    return event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier;
}

// Unlike plainLeft(), this accepts further modifiers. The handlers test it before shiftLeft(), so
// Ctrl+Shift counts as a Ctrl click.
bool ctrlLeft(const QMouseEvent* event)
{
    return event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier);
}

bool shiftLeft(const QMouseEvent* event)
{
    return event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ShiftModifier);
}

} // namespace

// Shared by all tiles: setDropZone() on one tile changes the zone's size for every other, while
// key and selection are set per tile.
int ActionLabel::s_nDropZoneWidth = 0;
int ActionLabel::s_nDropZoneHeight = 0;

ActionLabel::ActionLabel(QWidget* parent, CMainWindow* owner, const QPixmap& pixmap, const QString& caption,
                         const QString& suffix)
    : QLabel(parent)
    , m_thumbnail(tilePicture(pixmap))
    , m_sCaption(caption)
    , m_sSuffix(suffix)
    , m_image(pixmap.toImage())
    , m_pOwner(owner)
{
    setMinimumHeight(80);
    setMinimumWidth(90);
    setStyleSheet(QLatin1String(unselectedStyle));
}

ActionLabel::~ActionLabel() = default;

// Keeps the picture at full size in m_image and only a scaled copy for painting. The base class
// gets no picture, so QLabel::paintEvent() does not draw one as well.
void ActionLabel::setPixmap(const QPixmap& pixmap)
{
    m_image = pixmap.toImage();
    m_thumbnail = tilePicture(pixmap);
    update();
}

void ActionLabel::setDropZone(ActionLabel* key, const QSet<ActionLabel*>& selection, int zoneWidth, int zoneHeight)
{
    m_pKey = key;
    m_selection = selection;
    s_nDropZoneWidth = zoneWidth;
    s_nDropZoneHeight = zoneHeight;
}

QPoint ActionLabel::pointInStrip(QMouseEvent* event) const
{
    return parentWidget() ? mapToParent(event->pos()) : event->pos();
}

bool ActionLabel::insideDropZone(const QPoint& point, int left) const
{
    // Takes the scroll offset off the strip position: y 500 with offset 450 tests as 50. The left
    // edge belongs to the zone; the right, top and bottom limits do not.
    const int y = point.y() - m_nScrollOffset;
    return left <= point.x() && point.x() < s_nDropZoneWidth && 0 < y && y < s_nDropZoneHeight;
}

void ActionLabel::mousePressEvent(QMouseEvent* event)
{
    // A press starts a new gesture: a move left over from an earlier one
    // must not turn this click into a drop on the view.
    m_bDragging = false;
    emit allPress();
    const QString hint = tr("Please drag the selected photos to the display area on the right to create HDR image");
    if (plainLeft(event)) {
        // With several tiles selected, the click waits for the release, because this press may
        // begin a drag of the whole selection and pressClicked() must not come first.
        if (m_selection.size() > 1) {
            QToolTip::showText(event->globalPos(), hint);
            m_bClickPending = true;
            return;
        }
        m_bClickPending = false;
        emit pressClicked();
    } else if (ctrlLeft(event)) {
        QToolTip::showText(event->globalPos(), hint);
        // Here the wait depends on whether m_pKey is in the selection, not on the selection's
        // size; otherwise the click is emitted straight away.
        if (m_selection.contains(m_pKey)) {
            m_bModifierClickPending = true;
            return;
        }
        emit controlClicked();
    } else if (shiftLeft(event)) {
        QToolTip::showText(event->globalPos(), hint);
        if (m_selection.contains(m_pKey)) {
            m_bModifierClickPending = true;
            return;
        }
        emit shiftClicked();
    } else if (event->button() == Qt::RightButton) {
        emit rightClicked();
    }
    emit allPress();
}

void ActionLabel::mouseMoveEvent(QMouseEvent* event)
{
    m_bDragging = true;
    if (insideDropZone(pointInStrip(event), 1)) {
        const QPixmap cursor(QStringLiteral(":/res/brivane/Images/Other/alignmentCursor.png"));
        setCursor(QCursor(cursor, cursor.width() / 2, cursor.height() / 2));
    } else {
        setCursor(Qt::ForbiddenCursor);
    }
}

void ActionLabel::mouseReleaseEvent(QMouseEvent* event)
{
    setCursor(Qt::ArrowCursor);
    // A drag with more than one selected tile uses up the release, wherever it ends, so no
    // postponed click is emitted. With one tile or none, the code below runs as for a click.
    if (m_bDragging && m_selection.size() > 1) {
        m_bDragging = false;
        // The strip is 115 pixels wide: the view starts at 116.
        if (dropsOnView(pointInStrip(event)) && m_pOwner)
            m_pOwner->onShowAlignmentDlg();
        return;
    }
    if (m_bClickPending) {
        m_bClickPending = false;
        // The modifiers are read again at release: if Ctrl went down after the press, the
        // postponed plain click is dropped.
        if (plainLeft(event))
            emit pressClicked();
    }
    if (m_bModifierClickPending) {
        if (ctrlLeft(event))
            emit controlClicked();
        else if (shiftLeft(event))
            emit shiftClicked();
        m_bModifierClickPending = false;
    }
}

void ActionLabel::mouseDoubleClickEvent(QMouseEvent* /*event*/)
{
    emit doubleClicked();
}

void ActionLabel::paintEvent(QPaintEvent* event)
{
    // The label itself holds no picture or text: this draws the styled frame.
    QLabel::paintEvent(event);
    QPainter painter(this);
    // Centres the thumbnail: a 70 x 50 picture in a 90 x 80 tile starts at (10, 15).
    painter.drawPixmap((width() - m_thumbnail.width()) / 2, (height() - m_thumbnail.height()) / 2, m_thumbnail);
    QFont font(QStringLiteral("Lucida Grande"), 7);
    font.setStyleStrategy(QFont::PreferAntialias);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The division comes first and drops the remainder: width 90 puts the caption box at x 54, and
    // width 94 does too.
    painter.drawText(QRect((width() / 5) * 3, 6, 28, 12), Qt::AlignRight, m_sCaption);
}
