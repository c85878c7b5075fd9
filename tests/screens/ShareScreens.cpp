// The sharing window: a page before the login, each page ready to share
// with a preview, texts and an album list, and the login window while its
// sign-in page loads.
#include "Screens.h"

#include "CSharePage.h"
#include "CShareView.h"
#include "CShearWebDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace {

QImage preview()
{
    QImage image(1200, 800, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 800);
    sky.setColorAt(0, QColor(40, 70, 140));
    sky.setColorAt(0.6, QColor(230, 150, 80));
    sky.setColorAt(1, QColor(40, 30, 20));
    p.fillRect(image.rect(), sky);
    return image;
}

// The same index picks both the visible tab and the page object that gets filled, so it has to be
// valid for both. No login runs here: the logged-in look comes from swapping the page's two panels
// and calling its handlers directly with fixed data.
QImage shareScreen(int tab, bool loggedIn)
{
    CShareView view(nullptr, nullptr, nullptr);
    view.setPreviewImage(preview(), 1);
    view.tabWidget()->setCurrentIndex(tab);
    CSharePage* page = view.page(tab);
    if (loggedIn) {
        // As after a login: the share column, filled in.
        page->loginPanel->hide();
        page->shareWidget->show();
        // nameStr and labelStr can be null on a page, so they are tested first. descriptionStr is
        // used without a test and has to exist on each page shown logged in.
        if (page->nameStr)
            page->nameStr->setPlainText(QStringLiteral("Harbour at dusk"));
        page->descriptionStr->setPlainText(QStringLiteral("Five exposures, merged and tone-mapped."));
        if (page->labelStr)
            page->labelStr->setPlainText(QStringLiteral("hdr harbour"));
        page->onUpdateAlum({{QStringLiteral("1"), QStringLiteral("Travel 2026")}}, tab);
        if (tab == 2)
            page->onUploadFinished(-2, 2);
        else
            page->onUploadFinished(1, tab);
    }
    view.show();
    // Lets the events queued by show() run, so that the grab sees the window laid out.
    QApplication::processEvents();
    return view.grab().toImage();
}

} // namespace

BRIVANE_SCREEN(shareLoggedOut, "share_flickr_logged_out") { return shareScreen(0, false); }
BRIVANE_SCREEN(shareFlickr, "share_flickr_ready") { return shareScreen(0, true); }
BRIVANE_SCREEN(shareFacebook, "share_facebook_ready") { return shareScreen(1, true); }
// Tab 2 takes the other branch for the upload result: it reports -2, where tabs 0 and 1 report 1.
BRIVANE_SCREEN(shareTwitter, "share_twitter_repeated") { return shareScreen(2, true); }

BRIVANE_SCREEN(shareLoginLoading, "share_login_window_loading")
{
    CShearWebDlg login(ShareEndpoint{});
    login.setTabIndex(0);
    login.show();
    QApplication::processEvents();
    return login.grab().toImage();
}
