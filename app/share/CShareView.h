#pragma once

#include "CShearWebDlg.h"
#include "ShareEndpoint.h"
#include "ShareUploader.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSslError>
#include <QString>

#include <memory>

class CShareSaver;
class CSharePage;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTabWidget;

// The modal window in which the user posts the current picture to Flickr,
// Facebook or Twitter: three tabs with their service pages, the login view,
// the album lists and the upload. For an upload it asks the main window to
// save the picture as "Photo.jpg" (command id 13), waits for the client's
// saveOK, and shrinks, converts and posts the file in a worker thread, so
// the window stays responsive; closing it cancels the transfer and waits.
// Everything else runs in the GUI thread.
class CShareView : public QDialog {
    Q_OBJECT

public:
    // mainWindow receives the save request; client is the object whose
    // saveOK(int,bool) answers it (the engine client).
    CShareView(QWidget* parent, CShareSaver* mainWindow, QObject* client);
    ~CShareView() override;

    // flag 1: width 480, -1: height 400, both keeping the ratio; otherwise
    // as it is. Shown on every page.
    void setPreviewImage(const QImage& image, int flag);
    // Enables every tab but `index`, or disables them.
    void setShareTabEnabled(int index, bool enabled);
    void requestLoginPage();
    void sharePhoto(const QString& token);

    // Where the picture and the log of a failed upload go: the user's cache
    // folder (the program's folder may not be writable), closed to everyone
    // but the user (0700). Empty when it cannot be made so: nothing is then
    // saved or logged.
    static QString shareFolder();
    QString photoPath() const { return m_photoPath; }

    CSharePage* page(int tab) const;
    QTabWidget* tabWidget() const { return m_tabs; }
    CShearWebDlg* loginView() const { return m_loginView; }
    bool isUploading() const { return m_upload.isRunning(); }

signals:
    void uploadSuccess(int errorCode, int sType);
    void authSuccess(int index);
    void authActiveFailed(int index);
    void updateAlums(const QMap<QString, QString>& albums, int index);

public slots:
    void onGetTokenFinished(bool tag, const QString& token, int index);
    void onVxClientSaveFile(int icmd, bool success);
    void replyFinished(QNetworkReply* reply);
    void sslErrors(QNetworkReply* reply, const QList<QSslError>& errors);
    void onCurrentChanged(int index);
    void onAuthActiveQuit(int index);
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct UploadJob {
        bool completed = false;
        QByteArray output;
    };

    void buildForm();
    void requestAlbumList(const QString& token);
    void parseAlbumList(const QByteArray& body, int tab);
    void openLoginPage(const QByteArray& body, int tab);
    void loadInitialAlbums();
    void postPhoto();
    void onUploadDone();
    void sessionTimedOut();
    void cancelUpload();
    // Every way out of the window: the upload ends, the picture goes, and a
    // save still to answer has its picture removed when it does.
    void leaveShare();
    void newLoginView();

    CShareSaver* m_mainWindow;
    QObject* m_client;
    ShareEndpoint m_endpoint;
    QNetworkAccessManager* m_manager = nullptr;
    QPointer<CShearWebDlg> m_loginView;
    QString m_token;
    QImage m_preview;
    QString m_photoPath;
    bool m_sharePending = false;
    // A save asked for and not answered yet.
    bool m_saveOutstanding = false;
    int m_serviceCode = 0;
    int m_uploadTab = 0;
    CSharePage* m_pages[3] = {};
    QTabWidget* m_tabs = nullptr;
    QPushButton* m_closeButton = nullptr;
    // The latest request of each kind; a reply to an older one is dropped.
    QPointer<QNetworkReply> m_loginReply;
    QPointer<QNetworkReply> m_albumReply;
    std::unique_ptr<ShareUploader::Progress> m_progress;
    QFutureWatcher<UploadJob> m_upload;
};
