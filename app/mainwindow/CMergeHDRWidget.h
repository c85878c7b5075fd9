#pragma once

#include <QDialog>

class CMainWindow;

// The merge source picker as the main window needs it now: an empty frameless
// dialog, placed in no layout, whose list onClearAll empties. The picker with
// its tiles and options comes with the merge flow.
class CMergeHDRWidget : public QDialog
{
    Q_OBJECT

public:
    CMergeHDRWidget(QWidget* parent, CMainWindow* receiver);

public slots:
    void onClearAll();

private:
    CMainWindow* m_receiver;
};
