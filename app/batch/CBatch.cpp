#include "CBatch.h"

#include "CProgressBar.h"
#include "UserSettings.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CBatch::CBatch(QWidget* parent, CMainWindow* mainWindow)
    : QDialog(parent, Qt::FramelessWindowHint)
    , m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("Batch"));
    setWindowTitle(tr("Batch"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("inputLineEdit"));
    m_input->setReadOnly(true);
    m_output = new QLineEdit(this);
    m_output->setObjectName(QStringLiteral("outputLineEdit"));
    m_output->setReadOnly(true);
    form->addRow(tr("Input folder"), m_input);
    form->addRow(tr("Output folder"), m_output);
    column->addLayout(form);
    auto* row = new QHBoxLayout();
    m_progress = new CProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    row->addWidget(m_progress);
    m_percent = new QLabel(this);
    m_percent->setObjectName(QStringLiteral("label_8"));
    row->addWidget(m_percent);
    column->addLayout(row);
    m_close = new QPushButton(tr("Close"), this);
    m_close->setObjectName(QStringLiteral("closeBtn"));
    column->addWidget(m_close, 0, Qt::AlignRight);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    loadLastPaths();
}

void CBatch::resetDialog()
{
    m_running = false;
    m_exitRequested = false;
    loadLastPaths();
}

void CBatch::loadLastPaths()
{
    auto settings = UserSettings::open();
    settings->beginGroup(QStringLiteral("veverudarevaro"));
    m_input->setText(settings->value(QStringLiteral("lastIputpath")).toString());
    m_output->setText(settings->value(QStringLiteral("lastOputpath")).toString());
    settings->endGroup();
    m_percent->setText(tr(" 0%"));
    m_progress->setValue(0);
}

QString CBatch::inputPath() const
{
    return m_input->text();
}

QString CBatch::outputPath() const
{
    return m_output->text();
}
