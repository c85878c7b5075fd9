#pragma once

#include "ShareEndpoint.h"

#include <QDialog>
#include <QString>

class QLabel;
class QWebView;

// The dialog in which the user logs in to one network through the sharing
// service's pages. Each page that finishes loading is read as text; the
// service's final page (a JSON object with a result member, served from the
// service's own scheme, host and port) ends the login: getTokenFinished with
// the outcome, then the dialog closes. Closing it by hand, or a failed login,
// gives activeQuit. GUI thread only.
class CShearWebDlg : public QDialog {
    Q_OBJECT

public:
    // endpoint: the service whose final page may end the login; pages of any
    // other origin showing JSON are ordinary pages.
    explicit CShearWebDlg(const ShareEndpoint& endpoint, QWidget* parent = nullptr);
    ~CShearWebDlg() override;

    void setTabIndex(int index);

    // Loads address (already URL-encoded) for the login of tab index. Only
    // https addresses, or http to this machine, are loaded; any other address
    // leaves the placeholder showing.
    void loadUrl(const QString& address, int index);

    QWebView* webView() const { return m_webView; }

signals:
    // tag: a token was obtained; token: its printed form, or empty.
    void getTokenFinished(bool tag, const QString& token, int index);
    void activeQuit(int index);

public slots:
    void downLoadProcess(int progress);
    void loadStart();
    void loadFinished(bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ShareEndpoint m_endpoint;
    QWebView* m_webView = nullptr;
    QLabel* m_placeholder = nullptr;
    int m_tabIndex = 0;
    // Set once getTokenFinished has told the outcome; stays set.
    bool m_outcomeDelivered = false;
};
