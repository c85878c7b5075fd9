/*
 * Builds the frameless update notice and turns the user's choice into a result. The constructor
 * shapes the window, starts the notes with a prompt and connects the buttons; setUpdateInfo then
 * adds the records to m_notes and fills the widgets. doUpdate and doNothing set m_result before
 * they end the dialog, and the mouse handlers share m_dragging and m_dragOffset to move the
 * window.
 */
#include "CUpdateDlg.h"

#include <QBitmap>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegion>

#include "LocalPatchList.h"
#include "UpdateSettings.h"

namespace {

const QString& separator()
{
    static const QString line(58, QLatin1Char('-'));
    return line;
}

} // namespace

const char* const CUpdateDlg::defaultPicture = ":/res/brivane/Images/Update/default.png";

CUpdateDlg::CUpdateDlg(QWidget* parent, bool hideCheckBox)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // Creates the child widgets, so it must run before anything below uses them.
    setupUi(this);

    m_background.load(QStringLiteral(":/res/brivane/Images/Update/background2.png"));
    // If the picture does not load, the form keeps its own size and a rectangular outline.
    if (!m_background.isNull()) {
        resize(m_background.size());
        const QBitmap opaque = m_background.mask();
        // A picture without transparency has no mask bitmap; its full rectangle is used instead.
        setMask(opaque.isNull() ? QRegion(m_background.rect()) : QRegion(opaque));
    }

    m_notes = tr("update: please press enter!") + QLatin1Char('\n') + separator();
    updateTextEdit->setPlainText(m_notes);

    connect(updateButton, &QPushButton::clicked, this, &CUpdateDlg::doUpdate);
    connect(cancelButton, &QPushButton::clicked, this, &CUpdateDlg::doNothing);
    // The small button closes without a choice: the result stays 0.
    connect(pushButton, &QPushButton::clicked, this, &QDialog::reject);

    // Hidden (the Help menu's check), the box is also cut off from the
    // setting, so that nothing reaches it.
    checkBox->setVisible(!hideCheckBox);
    lineEdit->setVisible(!hideCheckBox);
    if (!hideCheckBox)
        connect(checkBox, &QCheckBox::stateChanged, this, &CUpdateDlg::onCheckState);

    // Key events now come to the dialog whichever child has the focus, so keyPressEvent decides on
    // Enter and Escape. The destructor gives the keyboard back.
    grabKeyboard();
}

CUpdateDlg::~CUpdateDlg()
{
    releaseKeyboard();
}

void CUpdateDlg::setUpdateInfo(const QList<UpdateRecord>& records)
{
    QString last;
    // Notes add up, but picture and headline follow the last record. For 1.2 and then 1.3, both
    // notes show with the picture of 1.3, or the default if 1.3 has none. m_notes is not reset, so
    // a second call appends to the first.
    for (const UpdateRecord& record : records) {
        const QString version = QString::fromLocal8Bit(record.version);
        appendNotes(version, record.notes.isEmpty() ? QString() : readTextFile(QString::fromLocal8Bit(record.notes)));
        setPicture(QString::fromLocal8Bit(record.picture));
        last = version;
    }
    ImagesWidget->setStyleSheet(m_pictureStyle);
    updateTextEdit->setPlainText(m_notes);
    setHeadline(last);
}

void CUpdateDlg::appendNotes(const QString& version, const QString& contents)
{
    m_notes += QLatin1Char('\n') + tr("version") + version + QLatin1Char(':') + QLatin1Char('\n') + contents
        + QLatin1Char('\n') + separator();
}

void CUpdateDlg::setPicture(const QString& path)
{
    // The path lands inside url("..."): one that could end the string there
    // is not used.
    const bool usable = !path.isEmpty() && !path.contains(QLatin1Char('"')) && !path.contains(QLatin1Char('\\'));
    const QString picture = usable ? path : QString::fromLatin1(defaultPicture);
    m_pictureStyle = QStringLiteral("border:0px;background-image: url(\"%1\");").arg(picture);
}

void CUpdateDlg::setHeadline(const QString& version)
{
    plainTextEdit->setPlainText(tr("Version V") + version + tr(" is now available. Update to the newest version?"));
}

void CUpdateDlg::doUpdate()
{
    // Set before accept(), whose signals may lead a slot to read getResult().
    m_result = 1;
    accept();
}

void CUpdateDlg::doNothing()
{
    // reject() alone would look the same as the small button; m_result tells -1 from 0.
    m_result = -1;
    reject();
}

// The setting is the inverse of the box: checked stores false, unchecked true.
void CUpdateDlg::onCheckState(int state)
{
    UpdateSettings::ensureShowAgain();
    if (state == Qt::Unchecked)
        UpdateSettings::setShowAgain(true);
    else if (state == Qt::Checked)
        UpdateSettings::setShowAgain(false);
}

void CUpdateDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter (either key) is the update choice; every other key, Escape
    // included, does nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        doUpdate();
        return;
    }
    // The base class is not called, because QDialog would close on Escape. Accepting also keeps
    // the key from going on to the parent.
    event->accept();
}

void CUpdateDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
        // The grip point inside the window. Pressed at (30, 12) and dragged to screen point (530,
        // 212), the window's corner moves to (500, 200).
        m_dragOffset = event->pos();
        m_dragging = true;
    }
    QDialog::mousePressEvent(event);
}

void CUpdateDlg::mouseMoveEvent(QMouseEvent* event)
{
    // Moves also arrive while another button is held; the flag limits dragging to a plain left
    // press.
    if (m_dragging)
        move(event->globalPos() - m_dragOffset);
    QDialog::mouseMoveEvent(event);
}

void CUpdateDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}
