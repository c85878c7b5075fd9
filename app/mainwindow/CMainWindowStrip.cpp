// The main window's thumbnail strip: the build that every load's reset
// answer starts, the thumbnail requests and answers, the re-ordering by
// scroll position, the selection and previous/next.
#include "CMainWindow.h"

#include "ActionLabel.h"

#include <QLayoutItem>
#include <QVBoxLayout>

ActionLabel* CMainWindow::s_pCurrentTile = nullptr;

ActionLabel* CMainWindow::tileAt(int index) const
{
    if (!m_pDirLayout || index < 0 || index >= m_pDirLayout->count())
        return nullptr;
    QLayoutItem* item = m_pDirLayout->itemAt(index);
    return item ? qobject_cast<ActionLabel*>(item->widget()) : nullptr;
}
