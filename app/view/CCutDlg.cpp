#include "CCutDlg.h"

#include "CMainWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CCutDlg::CCutDlg(CMainWindow* parent)
    : QDialog(parent, Qt::FramelessWindowHint)
    , m_mainWindow(parent)
{
    setObjectName(QStringLiteral("CutDlg"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(this);
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("m_picture"));
    m_picture->setAlignment(Qt::AlignCenter);
    column->addWidget(m_picture, 1);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    m_confirm = new QPushButton(tr("Confirm"), this);
    m_confirm->setObjectName(QStringLiteral("pushButton_Confirm"));
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("pushButton_Cancel"));
    row->addWidget(m_confirm);
    row->addWidget(m_cancel);
    column->addLayout(row);
    connect(m_confirm, &QPushButton::clicked, this, &CCutDlg::onConfirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CCutDlg::initImage(const QImage& image, int, int)
{
    m_image = image;
    const QImage shown = image.width() > 800 || image.height() > 600
        ? image.scaled(800, 600, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : image;
    m_picture->setPixmap(QPixmap::fromImage(shown));
    if (!image.isNull())
        setMaximumSize(std::max(image.width(), 320), std::max(image.height(), 240) + 60);
}

void CCutDlg::onConfirm()
{
    const double w = m_image.width();
    const double h = m_image.height();
    if (m_mainWindow)
        m_mainWindow->onCropConfirmed(m_image, QVector<double>{0, 0, w, h, 0, w, h});
    accept();
}
