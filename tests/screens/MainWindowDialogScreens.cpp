// The main window's dialogs: the message box with every message id.
#include "Screens.h"

#include "CInformationDlg.h"

#include <QApplication>

namespace {

QImage messageBox(int id)
{
    CInformationDlg dlg(nullptr, QString());
    dlg.setMessageId(id);
    dlg.show();
    QApplication::processEvents();
    QImage shot = dlg.grab().toImage();
    if (!dlg.mask().isEmpty()) {
        // What the shaped window shows: the masked-out part as transparent.
        QImage cut(shot.size(), QImage::Format_ARGB32);
        cut.fill(Qt::transparent);
        for (const QRect& r : dlg.mask())
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    cut.setPixel(x, y, shot.pixel(x, y));
        shot = cut;
    }
    return shot;
}

struct MessageScreens
{
    MessageScreens()
    {
        for (int id = 1; id <= 32; ++id)
            screens().push_back({QStringLiteral("mainwindow_message_%1").arg(id, 2, 10, QLatin1Char('0')),
                                 [id] { return messageBox(id); }});
    }
};
const MessageScreens messageScreens;

} // namespace
