#pragma once

#include "ShareInfo.h"

#include <QDialog>
#include <QMap>
#include <QString>

class CShareView;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// One service page of the sharing window: the preview, the login panel (or
// the switch-user button), the texts of the post, the album for Flickr and
// Facebook, the share button and a message line. The page never talks to
// the network: it calls the window and reacts to the window's signals for
// its own tab. The three services differ in their form and limits only.
// GUI thread.
class CSharePage : public QDialog {
    Q_OBJECT

public:
    // tab: 0 Flickr, 1 Facebook, 2 Twitter.
    CSharePage(int tab, QWidget* parent, CShareView* window);

    int tab() const { return m_tab; }
    virtual ShareInfo getShareInfo() const;
    void showLoadingAlbums();
    bool hasAlbumList() const { return m_hasAlbumList; }
    QString token() const { return m_token; }

    // The form (object names as the window's style sheet and tests know them).
    QLabel* imageLabel = nullptr;
    QWidget* shareWidget = nullptr;
    QWidget* loginPanel = nullptr;
    QPushButton* loginBtn = nullptr;
    QPlainTextEdit* nameStr = nullptr;        // Flickr only
    QPlainTextEdit* descriptionStr = nullptr;
    QPlainTextEdit* labelStr = nullptr;       // Flickr only
    QComboBox* albumComboBox = nullptr;       // Flickr and Facebook
    QRadioButton* privateRadioButton = nullptr;  // Flickr only
    QRadioButton* publicRadioButton = nullptr;   // Flickr only
    QPushButton* shareBut = nullptr;
    QPushButton* cancelButton = nullptr;
    QLabel* messageLabel = nullptr;

public slots:
    void onLogin();
    void onAuthSuccess(int index);
    void onUploadFinished(int code, int index);
    void onUpdateAlum(const QMap<QString, QString>& albums, int index);
    void textChangedDealing();
    void onAuthActiveQuit(int index);

protected:
    // The share button: "Sending...", the other tabs and the controls off,
    // then the window's upload with this page's token.
    void startShare();

private:
    void buildForm();
    void setControlsEnabled(bool enabled);
    int limitOf(const QPlainTextEdit* box) const;

    const int m_tab;
    CShareView* m_window;
    QString m_token;
    QMap<QString, QString> m_albums;
    bool m_hasAlbumList = false;
};

class CFlickrDlg : public CSharePage {
    Q_OBJECT
public:
    CFlickrDlg(QWidget* parent, CShareView* window) : CSharePage(0, parent, window) {}
public slots:
    void sharePhoto() { startShare(); }
};

class CFacebookDlg : public CSharePage {
    Q_OBJECT
public:
    CFacebookDlg(QWidget* parent, CShareView* window) : CSharePage(1, parent, window) {}
public slots:
    void shareAlbumFacebook() { startShare(); }
};

class CTwitter : public CSharePage {
    Q_OBJECT
public:
    CTwitter(QWidget* parent, CShareView* window) : CSharePage(2, parent, window) {}
public slots:
    void sharePhotoTwitter() { startShare(); }
};
