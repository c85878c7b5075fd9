#include "CMergeHDRWidget.h"

CMergeHDRWidget::CMergeHDRWidget(QWidget* parent, CMainWindow* receiver)
    : QDialog(parent, Qt::FramelessWindowHint)
    , m_receiver(receiver)
{
    setObjectName(QStringLiteral("MergeHDRWidget"));
}

void CMergeHDRWidget::onClearAll() {}
