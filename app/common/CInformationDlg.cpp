/*
 * Shows a numbered message as a picture and records which button closed it. The constructor builds
 * the form with its buttons hidden; setMessageId() then chooses the picture and shows the buttons
 * that fit, so it belongs before exec(). A click reaches onSetButtonId(), and answer() turns the
 * recorded value into the reply. The mouse handlers move the window, which has no title bar to
 * drag.
 */
#include "CInformationDlg.h"

#include <QBitmap>
#include <QEvent>
#include <QMouseEvent>
#include <QPixmap>

namespace {

// An id is the position plus one, so the order must not change: isQuestion() and kCancelledNotice
// refer to entries by number. Ids 12 and 18 share one picture.
const char* const kPictures[] = {
    ":/res/brivane/Images/WarningDlg/warning_savesuccess.png",        // 1
    ":/res/brivane/Images/WarningDlg/warning_savefail.png",           // 2
    ":/res/brivane/Images/WarningDlg/warning_processed.png",          // 3
    ":/res/brivane/Images/WarningDlg/warning_unload.png",             // 4
    ":/res/brivane/Images/WarningDlg/warning_shutwait.png",           // 5
    ":/res/brivane/Images/WarningDlg/warning_tokenexpired.png",       // 6
    ":/res/brivane/Images/WarningDlg/warning_unmerge.png",            // 7
    ":/res/brivane/Images/WarningDlg/warning_batchcomplete.png",      // 8
    ":/res/brivane/Images/WarningDlg/warning_overwrite.png",          // 9
    ":/res/brivane/Images/WarningDlg/warning_exitbatch.png",          // 10
    ":/res/brivane/Images/WarningDlg/warning_batchnosuitable.png",    // 11
    ":/res/brivane/Images/WarningDlg/warning_batchchooseformat.png",  // 12
    ":/res/brivane/Images/WarningDlg/warning_batchillegality.png",    // 13
    ":/res/brivane/Images/WarningDlg/warning_batchcancelled.png",     // 14
    ":/res/brivane/Images/WarningDlg/batchimagesnomatch.png",         // 15
    ":/res/brivane/Images/WarningDlg/batchinputinvalid.png",          // 16
    ":/res/brivane/Images/WarningDlg/batchoutputinvalid.png",         // 17
    ":/res/brivane/Images/WarningDlg/warning_batchchooseformat.png",  // 18
    ":/res/brivane/Images/WarningDlg/batchsamepath.png",              // 19
    ":/res/brivane/Images/WarningDlg/warning_noupdate.png",           // 20
    ":/res/brivane/Images/ParameterSetting/emptyname.png",            // 21
    ":/res/brivane/Images/ParameterSetting/savesuccessful.png",       // 22
    ":/res/brivane/Images/ParameterSetting/savefalse.png",            // 23
    ":/res/brivane/Images/ParameterSetting/invalidname.png",          // 24
    ":/res/brivane/Images/ParameterSetting/deletesuccessful.png",     // 25
    ":/res/brivane/Images/ParameterSetting/isdeletesetting.png",      // 26
    ":/res/brivane/Images/ParameterSetting/isdeleteall.png",          // 27
    ":/res/brivane/Images/ParameterSetting/deleteallsuccessful.png",  // 28
    ":/res/brivane/Images/ParameterSetting/deletefalse.png",          // 29
    ":/res/brivane/Images/ParameterSetting/isoverwrite.png",          // 30
    ":/res/brivane/Images/ParameterSetting/emptylog.png",             // 31
    ":/res/brivane/Images/ParameterSetting/emptysetting.png",         // 32
};

// setMessageId() names this entry's picture a second time in a style sheet, so the two must change
// together.
constexpr int kCancelledNotice = 14;

} // namespace

CInformationDlg::CInformationDlg(QWidget* parent, const QString& text)
    : QDialog(parent), m_text(text)
{
    setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Frameless, yet the task bar and the window list name the window: by
    // what it is, since the picture carries the words.
    setWindowTitle(tr("Message"));
    buttonId = 0;
    m_dragging = false;

    // setMessageId() only ever shows buttons, so all of them have to start hidden.
    yes_btn->hide();
    no_btn->hide();
    ok_btn->hide();

    yes_btn->installEventFilter(this);
    no_btn->installEventFilter(this);
    ok_btn->installEventFilter(this);

    // After the form's own connections: the button is recorded while the
    // dialog closes, before exec() returns.
    connect(yes_btn, &QPushButton::clicked, this, &CInformationDlg::onSetButtonId);
    connect(no_btn, &QPushButton::clicked, this, &CInformationDlg::onSetButtonId);
    connect(ok_btn, &QPushButton::clicked, this, &CInformationDlg::onSetButtonId);
}

QString CInformationDlg::messagePicture(int id)
{
    // The upper limit follows the table's length: with 32 entries, 0 and 33 both give an empty
    // string.
    if (id < 1 || id > int(sizeof kPictures / sizeof kPictures[0]))
        return QString();
    return QString::fromLatin1(kPictures[id - 1]);
}

// Decides both which buttons appear and whether closing without a button counts as No, so a new
// question has to be added here.
bool CInformationDlg::isQuestion(int id)
{
    return id == 9 || id == 10 || id == 26 || id == 27 || id == 30;
}

int CInformationDlg::answer() const
{
    // The user who leaves a question declines what it offers.
    if (buttonId == 0 && isQuestion(m_messageId))
        return 2;
    return buttonId;
}

void CInformationDlg::setMessageId(int id)
{
    // Stored before the table is consulted: messageId() also reports an id that has no picture and
    // changes nothing on screen.
    m_messageId = id;
    const QString picture = messagePicture(id);
    if (picture.isEmpty())
        return;

    if (id == kCancelledNotice) {
        // A complete small dialog of its own: the content widget draws it and
        // the window is cut to the picture's opaque pixels. No button; only
        // its owner or Escape closes it.
        widget->setStyleSheet(QStringLiteral(
            "QWidget#widget{background-image: url(:/res/brivane/Images/WarningDlg/warning_batchcancelled.png);}"));
        const QPixmap pixmap(picture);
        // The form's minimum size of 354 by 147 still applies, so a smaller picture does not
        // shrink the window below that.
        resize(pixmap.size());
        const QBitmap opaque = pixmap.mask();
        // A picture without transparency has a null mask; its full rectangle is used then.
        setMask(opaque.isNull() ? QRegion(pixmap.rect()) : QRegion(opaque));
        return;
    }

    noteImageLabel->setPixmap(QPixmap(picture));
    // Buttons are only ever shown: a second message adds its own.
    if (isQuestion(id)) {
        setWindowTitle(tr("Question"));
        yes_btn->show();
        no_btn->show();
    } else {
        // Every other id of the table except 14, which returned above; 22, for example, gets a
        // single OK.
        ok_btn->show();
    }
}

void CInformationDlg::onSetButtonId()
{
    // Identifies the clicked button, so one slot serves all three. Called outside a signal,
    // sender() is null and the result is 0.
    const QObject* button = sender();
    if (button == yes_btn)
        buttonId = 1;
    else if (button == no_btn)
        buttonId = 2;
    else if (button == ok_btn)
        buttonId = 3;
    else
        buttonId = 0;
}

bool CInformationDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The buttons never see mouse moves.
    auto* button = qobject_cast<QPushButton*>(watched);
    // Returning true ends the event here. A disabled button's moves go on to the base class.
    if (button && button->isEnabled() && event->type() == QEvent::MouseMove)
        return true;
    return QDialog::eventFilter(watched, event);
}

void CInformationDlg::mousePressEvent(QMouseEvent* event)
{
    // Only a plain left press arms the drag; with Ctrl or Shift held it does not.
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
        // Relative to the window's corner, which without a frame is also the point move() sets.
        // Pressed at (10, 20) and dragged to (300, 200) on screen, the window goes to (290, 180).
        m_pressPoint = event->pos();
        m_dragging = true;
    }
    QDialog::mousePressEvent(event);
}

// Qt sends moves only while a button is held unless mouse tracking is on, and this class does not
// turn it on.
void CInformationDlg::mouseMoveEvent(QMouseEvent* event)
{
    // Once armed the drag stays armed, as the message box always has.
    if (m_dragging)
        move(event->globalPos() - m_pressPoint);
    QDialog::mouseMoveEvent(event);
}
