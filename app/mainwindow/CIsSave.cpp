#include "CIsSave.h"

#include <QMouseEvent>
#include <QPixmap>

CIsSave::CIsSave(QWidget* parent)
    : QDialog(parent)
{
    setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    m_dragging = false;
    // The background is opaque: the window keeps its rectangle, unshaped.
    const QPixmap background(QStringLiteral(":/res/brivane/Images/WarningDlg/background.png"));
    if (!background.isNull())
        setFixedSize(background.size());

    connect(btn_Yes, &QPushButton::pressed, this, &CIsSave::mouseMoveFilter);
    connect(btn_No, &QPushButton::pressed, this, &CIsSave::mouseMoveFilter);
    connect(pushButton_3, &QPushButton::pressed, this, &CIsSave::mouseMoveFilter);

    // A click is recorded before anything it leads to closes the dialog: the
    // owners' slots are connected later, and the form's own Cancel-to-reject
    // connection is made again after the record.
    disconnect(pushButton_3, SIGNAL(clicked()), this, SLOT(reject()));
    for (QPushButton* button : {btn_Yes, btn_No, pushButton_3})
        connect(button, &QPushButton::clicked, this, [this] { m_answered = true; });
    connect(pushButton_3, &QPushButton::clicked, this, &QDialog::reject);
}

void CIsSave::done(int result)
{
    if (!m_answered && isVisible() && pushButton_3->isEnabled()) {
        // Left without a button: that is Cancel. Its click closes the dialog
        // (through here again, answered) and reaches the owner's cancel slot,
        // which drops the command parked behind the question.
        pushButton_3->click();
        if (!isVisible())
            return;
    }
    m_answered = false;
    QDialog::done(result);
}

void CIsSave::mouseMoveFilter()
{
    m_dragging = false;
}

void CIsSave::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
        m_pressPoint = event->pos();
        m_dragging = true;
    }
    QDialog::mousePressEvent(event);
}

void CIsSave::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        move(event->globalPos() - m_pressPoint);
    QDialog::mouseMoveEvent(event);
}
