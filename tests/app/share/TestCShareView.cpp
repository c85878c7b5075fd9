// The sharing window and its pages against the stand-in service, offscreen:
// album lists, logins, uploads through a fake save, the pages' limits.
#include "BrivaneResources.h"
#include "CSharePage.h"
#include "CShareSaver.h"
#include "CShareView.h"
#include "CShearWebDlg.h"
#include "CInformationDlg.h"
#include "ShareTestServer.h"
#include "ShareTestWait.h"
#include "ShareTokenStore.h"
#include "UserSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <memory>

// The engine client's answer to a save, as the window hears it.
class FakeClient : public QObject {
    Q_OBJECT
signals:
    // FakeSaver::answer() emits this with the id it was given in startSave(); one test emits it
    // directly to imitate an answer nobody asked for.
    void saveOK(int cmdId, bool success);
};

namespace {

const QString DataDir = QStringLiteral(BRIVANE_TEST_DATA_DIR);
const QString Key = QStringLiteral("1987qopLWNXkeltrapsbz");
// The quotes are part of the token. They travel with it, as %22 in the address of an album
// request.
const QString Token = QStringLiteral("\"flickr-token-77\"");

// Saves by copying a prepared JPEG, then answers as the client would; or,
// deferred, only when the test says so.
class FakeSaver : public CShareSaver {
public:
    FakeSaver(FakeClient* client, QString source) : m_client(client), m_source(std::move(source)) {}
    void startSave(const QString& path, int cmdId) override
    {
        // Recorded as "path id", so a test can compare the whole call with one string.
        requests << QStringLiteral("%1 %2").arg(path).arg(cmdId);
        m_path = path;
        m_cmdId = cmdId;
        // The zero timer answers on the next turn of the event loop, after startSave() has
        // returned. That leaves the test a moment to see the page in its sending state.
        if (!defer)
            QTimer::singleShot(0, m_client, [this] { answer(); });
    }
    // Writes the file (a failing save may leave one too) and answers.
    void answer()
    {
        // QFile::copy() refuses to overwrite, so a file from an earlier save has to go first.
        QFile::remove(m_path);
        const bool written = QFile::copy(m_source, m_path);
        // A copy that did not work is reported as a failure even when fail is not set.
        emit m_client->saveOK(m_cmdId, written && !fail);
    }
    QStringList requests;
    // Set it before the answer is due: the file is still written, only the reported result
    // changes.
    bool fail = false;
    // When set, startSave() only records the call and the test must call answer() itself.
    bool defer = false;

private:
    // Not owned. It is also the context of the timer in startSave(), so the answer is dropped if
    // the client goes first.
    FakeClient* m_client;
    QString m_source;
    QString m_path;
    int m_cmdId = 0;
};

// The permissions QFile::permissions() should report for something only its owner can use: on
// Unix, mode 0600 for a file and 0700 for a folder.
QFileDevice::Permissions ownerOnly(bool folder)
{
    QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // On a folder the execute bit is the right to enter it, so the owner needs it there but not on
    // the picture.
    if (folder)
        p |= QFileDevice::ExeOwner;
    // Qt reports the owner's bits also as the user's.
    p |= QFileDevice::ReadUser | QFileDevice::WriteUser;
    if (folder)
        p |= QFileDevice::ExeUser;
    return p;
}

// Answers the next message box with OK once it shows its button; keeps
// looking until then.
void answerNextMessage(int* messageId)
{
    // Call this before the step that opens the box: a modal box runs its own event loop and holds
    // up the test, and this timer then fires inside that loop. The timer has no parent and deletes
    // itself once it has answered, so messageId must stay valid until then.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, messageId] {
        // No modal window, or one of another kind, gives null here; the next tick looks again.
        auto* box = qobject_cast<CInformationDlg*>(QApplication::activeModalWidget());
        if (!box)
            return;
        auto* ok = box->findChild<QAbstractButton*>(QStringLiteral("ok_btn"));
        if (!ok || !ok->isVisible())
            return;
        *messageId = box->messageId();
        // Stopped before the click, because the click can run further code and a second tick must
        // not answer another box. deleteLater() is needed as the timer is still delivering its own
        // signal.
        timer->stop();
        timer->deleteLater();
        ok->click();
    });
    timer->start();
}

class ShareViewTest : public ::testing::Test {
protected:
    // Gives each test a temporary working folder, settings that point at the local service, and a
    // saver with a large picture. Tokens are left to the tests, which store them before calling
    // open().
    void SetUp() override
    {
        initBrivaneResources();
        ASSERT_TRUE(m_cwd.isValid());
        m_oldCwd = QDir::currentPath();
        // The process works inside the temporary folder from here on; TearDown() goes back to the
        // old one.
        QDir::setCurrent(m_cwd.path());
        ASSERT_TRUE(QFile::copy(DataDir + "/icc/sRGB.icc", m_cwd.filePath("sRGB.icc")));
        // Values written by an earlier test, such as another service address, must not carry over.
        QFile::remove(UserSettings::filePath());
        auto s = UserSettings::open();
        s->setValue(QStringLiteral("veverudarevaro/sharingApiBaseUrl"), m_server.baseUrl());
        s->setValue(QStringLiteral("veverudarevaro/sharingAuthKey"), Key);
        // Writes the values out now, so that settings objects opened later find them in the file.
        s->sync();

        // The camera picture with an Adobe RGB profile, as the main window
        // would save it.
        m_saved = m_cwd.filePath(QStringLiteral("saved.jpg"));
        QFile adobe(DataDir + "/icc/AdobeRGB1998.icc");
        ASSERT_TRUE(adobe.open(QIODevice::ReadOnly));
        QByteArray profile = adobe.readAll();
        FIBITMAP* camera = FreeImage_Load(FIF_JPEG, (DataDir + "/kde_FallenLeaf_2560x1600.jpg").toUtf8().constData(), 0);
        ASSERT_NE(camera, nullptr);
        // FreeImage keeps its own copy of the profile, so the byte array need not outlive the
        // bitmap.
        FreeImage_CreateICCProfile(camera, profile.data(), profile.size());
        ASSERT_TRUE(FreeImage_Save(FIF_JPEG, camera, QFile::encodeName(m_saved).constData(), 90));
        FreeImage_Unload(camera);
        m_saver = std::make_unique<FakeSaver>(&m_client, m_saved);
    }

    void TearDown() override
    {
        // The window goes first, while the saver, the client and the working folder it was opened
        // with are still there.
        m_view.reset();
        QDir::setCurrent(m_oldCwd);
    }

    CShareView& open()
    {
        // The window gets bare pointers to the saver and the client. Tokens, settings and a
        // replaced saver therefore have to be in place before this call. The returned reference is
        // good until m_view is reset.
        m_view = std::make_unique<CShareView>(nullptr, m_saver.get(), &m_client);
        return *m_view;
    }

    // The main window's save as a small picture: for tests about the file,
    // not the picture.
    void saveSmallPictures()
    {
        const QString small = m_cwd.filePath(QStringLiteral("small.jpg"));
        FIBITMAP* bitmap = FreeImage_Allocate(64, 40, 24);
        ASSERT_NE(bitmap, nullptr);
        ASSERT_TRUE(FreeImage_Save(FIF_JPEG, bitmap, QFile::encodeName(small).constData(), 0));
        FreeImage_Unload(bitmap);
        // Replaces the saver made in SetUp(), so it must run before open(): a window already open
        // would keep a pointer to the old one.
        m_saver = std::make_unique<FakeSaver>(&m_client, small);
    }

    // Matches any part of the request target: "uploadphoto" finds uploads to every service,
    // "uploadphoto/twitter" those to one. It covers all requests since the test began, so repeated
    // calls give growing totals.
    QList<RecordedRequest> requestsTo(const QByteArray& pathPart) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest& r : m_server.requests())
            if (r.target.contains(pathPart))
                found << r;
        return found;
    }

    QTemporaryDir m_cwd;
    QString m_oldCwd;
    QString m_saved;
    ShareTestServer m_server;
    FakeClient m_client;
    std::unique_ptr<FakeSaver> m_saver;
    // Declared last and so destroyed first, before the saver and client it points to.
    std::unique_ptr<CShareView> m_view;
};

TEST_F(ShareViewTest, AStoredFlickrTokenLoadsItsAlbumsAtOnceAndHoldsTheOtherTabs)
{
    // Token store, tabs and pages share one numbering: 0 is Flickr, 1 Facebook, 2 Twitter.
    ASSERT_TRUE(ShareTokenStore::write(0, Token));
    ASSERT_TRUE(ShareTokenStore::write(1, QStringLiteral("\"fb\"")));
    m_server.setAlbumReply("{\"result\":\"1\",\"album_list\":[{\"album_id\":\"9\",\"album_name\":\"Trips\"},"
                           "{\"album_id\":\"10\",\"album_name\":\"Trips\"},{\"album_id\":\"3\",\"album_name\":\"Home\"}]}");
    CShareView& view = open();
    CSharePage* flickr = view.page(0);
    // Checked before the event loop runs again, so the reply cannot have been handled yet: the
    // page is waiting, sharing is off and the other tabs are locked.
    EXPECT_EQ(flickr->messageLabel->text(), QStringLiteral("Loading album list..."));
    EXPECT_FALSE(flickr->shareBut->isEnabled());
    EXPECT_FALSE(view.tabWidget()->isTabEnabled(1));
    EXPECT_FALSE(view.tabWidget()->isTabEnabled(2));
    EXPECT_FALSE(flickr->shareWidget->isHidden());
    EXPECT_TRUE(flickr->loginPanel->isHidden());

    ASSERT_TRUE(waitUntil([&] { return flickr->hasAlbumList(); }));
    EXPECT_TRUE(view.tabWidget()->isTabEnabled(1));
    EXPECT_TRUE(view.tabWidget()->isTabEnabled(2));
    EXPECT_TRUE(flickr->shareBut->isEnabled());
    // Exactly one request: opening the window on this tab must not ask twice.
    ASSERT_EQ(requestsTo("getalbums/flickr").size(), 1);
    EXPECT_TRUE(requestsTo("getalbums/flickr").first().target.contains("AccessToken=%22flickr-token-77%22"));

    // Two albums of one name: the id first in text order ("10" before "9").
    flickr->albumComboBox->setCurrentText(QStringLiteral("Trips"));
    EXPECT_EQ(flickr->getShareInfo().AlbumID, QStringLiteral("10"));
    EXPECT_EQ(flickr->getShareInfo().AlbumName, QStringLiteral("Trips"));
    EXPECT_EQ(flickr->getShareInfo().IsPublic, QStringLiteral("0"));

    // Twitter asks nothing; Facebook, with a token and no list, asks for it.
    view.tabWidget()->setCurrentIndex(2);
    view.tabWidget()->setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([&] { return view.page(1)->hasAlbumList(); }));
    EXPECT_EQ(requestsTo("getalbums/facebook").size(), 1);
    EXPECT_EQ(requestsTo("getalbums/twitter").size(), 0);
}

TEST_F(ShareViewTest, AnEmptyAlbumListIsAskedForAgainAtTheNextTabChange)
{
    ASSERT_TRUE(ShareTokenStore::write(1, QStringLiteral("\"fb\"")));
    CShareView& view = open();
    EXPECT_FALSE(view.page(1)->shareWidget->isHidden());
    EXPECT_FALSE(view.page(0)->loginPanel->isHidden()) << "no Flickr token: only the login";
    EXPECT_TRUE(view.page(0)->shareWidget->isHidden());
    // The request count runs from the start of the test, so round 1 waits for one request and
    // round 2 for two.
    for (int round = 1; round <= 2; ++round) {
        view.tabWidget()->setCurrentIndex(1);
        ASSERT_TRUE(waitUntil([&] { return requestsTo("getalbums/facebook").size() == round; }));
        // The request being recorded does not mean its reply was handled. The other tab coming
        // free does, because the tabs are locked while a list loads.
        ASSERT_TRUE(waitUntil([&] { return view.tabWidget()->isTabEnabled(0); }));
        EXPECT_FALSE(view.page(1)->hasAlbumList());
        // Leaves the tab again, since selecting the current tab is no change and would trigger
        // nothing in the next round.
        view.tabWidget()->setCurrentIndex(0);
    }
    EXPECT_TRUE(view.page(1)->getShareInfo().AlbumID.isEmpty());
}

TEST_F(ShareViewTest, AnUploadGoesShrunkConvertedAndTaggedSrgb)
{
    ASSERT_TRUE(ShareTokenStore::write(2, QStringLiteral("\"tw\"")));
    CShareView& view = open();
    view.tabWidget()->setCurrentIndex(2);
    CSharePage* twitter = view.page(2);

    // An answer before any share does nothing.
    emit m_client.saveOK(13, true);
    // Runs the event loop for a while, giving a wrongly started upload time to reach the service.
    QTest::qWait(50);
    EXPECT_TRUE(requestsTo("uploadphoto").isEmpty());

    twitter->descriptionStr->setPlainText(QStringLiteral("Autumn"));
    QTest::mouseClick(twitter->shareBut, Qt::LeftButton);
    // The click is handled at once, but the fake save answers only on a later turn of the event
    // loop, so the page is still sending here.
    EXPECT_EQ(twitter->messageLabel->text(), QStringLiteral("Sending..."));
    EXPECT_FALSE(view.tabWidget()->isTabEnabled(0));
    ASSERT_EQ(m_saver->requests, QStringList{view.photoPath() + QStringLiteral(" 13")});
    EXPECT_TRUE(view.photoPath().startsWith(CShareView::shareFolder()));
    ASSERT_TRUE(waitUntil([&] { return twitter->messageLabel->text() == QStringLiteral("Photo shared successfully!"); }));
    EXPECT_TRUE(view.tabWidget()->isTabEnabled(0));
    EXPECT_FALSE(QFile::exists(view.photoPath())) << "the picture is removed after the upload";

    const QList<RecordedRequest> uploads = requestsTo("uploadphoto/twitter");
    ASSERT_EQ(uploads.size(), 1);
    // Parts are looked up by name, so their order in the upload does not matter.
    QByteArray pic;
    for (const RecordedPart& part : uploads.first().parts) {
        if (part.name == "Pic")
            pic = part.body;
        if (part.name == "Description") {
            EXPECT_EQ(part.body, QByteArray("Autumn"));
        }
    }
    // FreeImage reads straight from this buffer without copying it, so pic must stay unchanged
    // until the memory handle is closed.
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(pic.data()), pic.size());
    FIBITMAP* sent = FreeImage_LoadFromMemory(FIF_JPEG, memory, 0);
    ASSERT_NE(sent, nullptr);
    // The 2560 x 1600 source scaled by 0.625 gives 1600 x 1000, so the sides keep their ratio.
    EXPECT_EQ(FreeImage_GetWidth(sent), 1600u);
    EXPECT_EQ(FreeImage_GetHeight(sent), 1000u);
    QFile srgb(m_cwd.filePath("sRGB.icc"));
    ASSERT_TRUE(srgb.open(QIODevice::ReadOnly));
    const FIICCPROFILE* profile = FreeImage_GetICCProfile(sent);
    ASSERT_NE(profile, nullptr);
    // Byte for byte the sRGB file. The saved picture carried the Adobe RGB profile, so a tag
    // passed through unchanged would fail here.
    EXPECT_EQ(QByteArray(static_cast<const char*>(profile->data), profile->size), srgb.readAll());
    FreeImage_Unload(sent);
    FreeImage_CloseMemory(memory);
}

TEST_F(ShareViewTest, AFailedSaveEndsTheShareAsAFailure)
{
    ASSERT_TRUE(ShareTokenStore::write(2, QStringLiteral("\"tw\"")));
    CShareView& view = open();
    view.tabWidget()->setCurrentIndex(2);
    m_saver->fail = true;
    QTest::mouseClick(view.page(2)->shareBut, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view.page(2)->messageLabel->text() == QStringLiteral("Failed to share!"); }));
    EXPECT_TRUE(view.page(2)->shareBut->isEnabled());
    EXPECT_TRUE(view.tabWidget()->isTabEnabled(0));
    // The failure comes from the save alone; the service is never asked.
    EXPECT_TRUE(requestsTo("uploadphoto").isEmpty());
}

TEST_F(ShareViewTest, RepeatedSharingTurnsTheMessageRedForGood)
{
    ASSERT_TRUE(ShareTokenStore::write(2, QStringLiteral("\"tw\"")));
    CShareView& view = open();
    view.tabWidget()->setCurrentIndex(2);
    QLabel* message = view.page(2)->messageLabel;
    // The ordinary failure result, 0; the msg text is what sets this case apart from "Failed to
    // share!".
    m_server.setUploadReply("{\"result\":\"0\",\"msg\":\"post content repeated\"}");
    QTest::mouseClick(view.page(2)->shareBut, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return message->text() == QStringLiteral("Repeated sharing not permitted during a single session.");
    }));
    EXPECT_TRUE(message->styleSheet().contains(QStringLiteral("217, 26, 26")));
    m_server.setUploadReply("{\"result\":\"1\"}");
    QTest::mouseClick(view.page(2)->shareBut, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return message->text() == QStringLiteral("Photo shared successfully!"); }));
    // The second share succeeds and changes the text, yet the red stays: the colour is not reset
    // by a later success.
    EXPECT_TRUE(message->styleSheet().contains(QStringLiteral("217, 26, 26")));
}

TEST_F(ShareViewTest, ATimedOutSessionShowsMessageSixAndOpensANewLogin)
{
    ASSERT_TRUE(ShareTokenStore::write(0, Token));
    // For albums as for uploads, result -1 stands for a session that has timed out, unlike the
    // plain failure 0.
    m_server.setAlbumReply("{\"result\":\"-1\"}");
    // The new login fails on the service's side, so it ends by itself.
    m_server.setFinalPage("{\"result\":\"0\"}");
    QStringList events;
    int messageId = 0;
    // Set up before the window opens, because the message box would otherwise wait for a click
    // that never comes.
    answerNextMessage(&messageId);
    CShareView& view = open();
    QObject::connect(&view, &CShareView::updateAlums, [&](const QMap<QString, QString>& albums, int tab) {
        // Each entry also notes messageId at that moment. It is still 0 until the box has been
        // answered, which is how the order of list and message can be checked.
        events << QStringLiteral("albums %1 %2 message %3").arg(albums.size()).arg(tab).arg(messageId);
    });
    QObject::connect(&view, &CShareView::authActiveFailed, [&](int tab) { events << QStringLiteral("quit %1").arg(tab); });
    // The end of the second login is the last step of the chain, so the checks below see the whole
    // of it.
    ASSERT_TRUE(waitUntil([&] { return events.contains(QStringLiteral("quit 0")); }));
    EXPECT_EQ(events.first(), QStringLiteral("albums 0 0 message 0")) << "the list first, then the message";
    EXPECT_EQ(messageId, 6);
    EXPECT_EQ(requestsTo("getlogin/flickr").size(), 1);
    EXPECT_TRUE(view.page(0)->shareBut->isEnabled()) << "the login given up gives the page back";
}

TEST_F(ShareViewTest, ATimedOutUploadShowsMessageSixAndLogsInAgainWithoutAResult)
{
    ASSERT_TRUE(ShareTokenStore::write(2, QStringLiteral("\"tw\"")));
    m_server.setUploadReply("{\"result\":\"-1\"}");
    m_server.setFinalPage("{\"result\":\"0\"}");
    CShareView& view = open();
    view.tabWidget()->setCurrentIndex(2);
    // Counts both signals: the timed-out upload must end in a login that is given up, without any
    // upload result being announced.
    int results = 0, loginsEnded = 0;
    QObject::connect(&view, &CShareView::uploadSuccess, [&](int, int) { ++results; });
    QObject::connect(&view, &CShareView::authActiveFailed, [&](int) { ++loginsEnded; });
    int messageId = 0;
    answerNextMessage(&messageId);
    QTest::mouseClick(view.page(2)->shareBut, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return loginsEnded == 1; }));
    EXPECT_EQ(messageId, 6);
    EXPECT_EQ(results, 0);
    EXPECT_EQ(requestsTo("getlogin/twitter").size(), 1);
    // log.txt goes to the cache folder and holds neither token nor key.
    QFile log(CShareView::shareFolder() + QStringLiteral("/log.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // Searches for the bare letters rather than the quoted token, so even the service's name in
    // lower case would fail this check.
    EXPECT_FALSE(text.contains("tw")) << text.constData();
    EXPECT_FALSE(text.contains(Key.toUtf8()));
}

// One pair of secrets for the echo test; name becomes the last part of the test's name.
struct EchoCase {
    const char* name;
    // Includes its JSON quotes, like the other tokens in these tests.
    QString token;
    QString key;
};

class ShareViewEcho : public ShareViewTest, public ::testing::WithParamInterface<EchoCase> {};

// A service that repeats the token and the key in its refusal, in every form
// it could: none of them reaches log.txt.
TEST_P(ShareViewEcho, LogTxtHoldsNoFormOfTheTokenOrKey)
{
    const EchoCase& c = GetParam();
    {
        // Overwrites the key from SetUp(). The block closes this settings object before the window
        // is opened.
        auto s = UserSettings::open();
        s->setValue(QStringLiteral("veverudarevaro/sharingAuthKey"), c.key);
        s->sync();
    }
    ASSERT_TRUE(ShareTokenStore::write(2, c.token));
    m_server.setBehaviour(ShareTestServer::Behaviour::EchoSecrets);
    saveSmallPictures();
    // Starts without a log, so what is found below was written during this upload.
    QFile::remove(CShareView::shareFolder() + QStringLiteral("/log.txt"));
    CShareView& view = open();
    view.tabWidget()->setCurrentIndex(2);
    QTest::mouseClick(view.page(2)->shareBut, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view.page(2)->messageLabel->text() == QStringLiteral("Failed to share!"); }));

    const QList<RecordedRequest> uploads = requestsTo("uploadphoto/twitter");
    ASSERT_EQ(uploads.size(), 1);
    QFile log(CShareView::shareFolder() + QStringLiteral("/log.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // The placeholders prove that the secrets did reach the log text and were replaced. Without
    // this, an empty log would pass the search below.
    EXPECT_TRUE(text.contains("<token>")) << text.constData();
    EXPECT_TRUE(text.contains("<key>")) << text.constData();
    // Both secrets are searched for in each spelling echoForms() lists, so one that was escaped or
    // encoded on the way is caught as well.
    for (const QByteArray& form :
         ShareTestServer::echoForms(c.token.toUtf8()) + ShareTestServer::echoForms(c.key.toUtf8())) {
        EXPECT_FALSE(text.contains(form)) << form.constData() << "\nin\n" << text.constData();
    }
}

// The second pair is built from characters that change when encoded: address delimiters, a percent
// sequence, plus signs, spaces, an escaped quote and backslash, and non-ASCII letters. The plain
// pair shows the simple case.
INSTANTIATE_TEST_SUITE_P(Secrets, ShareViewEcho,
    ::testing::Values(EchoCase { "plain", QStringLiteral("\"tw-token-31\""), Key },
        EchoCase { "delimiters_and_unicode",
            QString::fromUtf8("\"a&b=c #d %41 e+f \xc3\xa9\xe6\x97\xa5 \\\"q\\\\/\""),
            QString::fromUtf8("k&y=1#2%3+ \xc3\xa9") }),
    [](const ::testing::TestParamInfo<EchoCase>& info) { return std::string(info.param.name); });

// The picture lives for the upload only, in a folder of the user's alone.
TEST_F(ShareViewTest, ThePictureIsPrivateWhileItIsSentAndGoneWhenTheWindowCloses)
{
    ASSERT_TRUE(ShareTokenStore::write(2, QStringLiteral("\"tw\"")));
    saveSmallPictures();
    CShareView& view = open();
    view.tabWidget()->setCurrentIndex(2);
    // A service that does not answer keeps the upload open, so the file can be examined while it
    // is in use.
    m_server.setBehaviour(ShareTestServer::Behaviour::Stall);
    QTest::mouseClick(view.page(2)->shareBut, Qt::LeftButton);
    // The stalled service has the whole upload: the picture was shrunk and
    // is being sent.
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("uploadphoto").isEmpty(); }));
    ASSERT_TRUE(view.isUploading());
    // Kept as a copy for the checks made after the window has been closed.
    const QString photo = view.photoPath();
    EXPECT_EQ(QFileInfo(photo).fileName(), QStringLiteral("Photo.jpg"));
    ASSERT_TRUE(QFile::exists(photo));
    EXPECT_EQ(QFile::permissions(photo), ownerOnly(false));
    // The folder is checked as well: entering it must be the owner's right alone.
    EXPECT_EQ(QFile::permissions(QFileInfo(photo).path()), ownerOnly(true));
    view.reject();
    // No event loop runs between reject() and this check, so closing has to remove the picture at
    // once.
    EXPECT_FALSE(QFile::exists(photo));
    // The ".part" name next to the picture must not be left behind either.
    EXPECT_FALSE(QFile::exists(photo + QStringLiteral(".part")));
}

// The save answers after the window has gone: what it wrote is removed then,
// and nothing is sent.
TEST_F(ShareViewTest, APictureSavedAfterTheWindowClosedIsRemoved)
{
    ASSERT_TRUE(ShareTokenStore::write(2, QStringLiteral("\"tw\"")));
    saveSmallPictures();
    // Holds the answer back until the window has been destroyed.
    m_saver->defer = true;
    QString photo;
    {
        CShareView& view = open();
        view.tabWidget()->setCurrentIndex(2);
        QTest::mouseClick(view.page(2)->shareBut, Qt::LeftButton);
        ASSERT_EQ(m_saver->requests.size(), 1);
        // Copied to the outer variable, because view no longer refers to anything after
        // m_view.reset().
        photo = view.photoPath();
        view.reject();
        m_view.reset();
    }
    // Writes the picture although the window is gone, then emits saveOK. The check that follows
    // runs without an event loop, so the removal has to happen during that signal.
    m_saver->answer();
    EXPECT_FALSE(QFile::exists(photo));
    // The helper that removed it goes too.
    EXPECT_TRUE(waitUntil([&] { return m_client.findChildren<QObject*>().isEmpty(); }));
    EXPECT_TRUE(requestsTo("uploadphoto").isEmpty());
}

TEST_F(ShareViewTest, AFailedSaveLeavesNoPicture)
{
    ASSERT_TRUE(ShareTokenStore::write(2, QStringLiteral("\"tw\"")));
    saveSmallPictures();
    CShareView& view = open();
    view.tabWidget()->setCurrentIndex(2);
    // The fake still writes its file before reporting the failure, so there is a picture to clean
    // up.
    m_saver->fail = true;
    QTest::mouseClick(view.page(2)->shareBut, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view.page(2)->messageLabel->text() == QStringLiteral("Failed to share!"); }));
    EXPECT_FALSE(QFile::exists(view.photoPath()));
}

TEST_F(ShareViewTest, APictureLeftByAnEarlierRunIsRemovedAtOpening)
{
    const QString photo = CShareView::shareFolder() + QStringLiteral("/Photo.jpg");
    // Planted before the window exists, at the path the window will use; photoPath() confirms
    // below that it is the same one.
    ASSERT_TRUE(QFile::copy(m_saved, photo));
    ASSERT_TRUE(QFile::copy(m_saved, photo + QStringLiteral(".part")));
    CShareView& view = open();
    EXPECT_EQ(view.photoPath(), photo);
    EXPECT_FALSE(QFile::exists(photo));
    EXPECT_FALSE(QFile::exists(photo + QStringLiteral(".part")));
}

TEST_F(ShareViewTest, ALoginStoresTheTokenSealedAndAsksForTheAlbums)
{
    m_server.setFinalPage("{\"result\":\"1\",\"token\":\"fresh-token-5\"}");
    CShareView& view = open();
    CSharePage* flickr = view.page(0);
    ASSERT_FALSE(flickr->loginPanel->isHidden());
    // Queued, so the click happens inside waitUntil(). A login that runs its own event loop would
    // otherwise hold the test at this line.
    QMetaObject::invokeMethod(flickr->loginBtn, "click", Qt::QueuedConnection);
    // Either sign will do: the request for the albums or a list already received. A full login
    // comes before it, hence twice the usual time limit.
    ASSERT_TRUE(waitUntil([&] { return flickr->hasAlbumList() || requestsTo("getalbums/flickr").size() == 1; }, 60000));
    // A message of one space marks the end of loading; the state of the page is checked only after
    // that.
    ASSERT_TRUE(waitUntil([&] { return flickr->messageLabel->text() == QStringLiteral(" "); }));
    // The token is kept as the JSON value it arrived as, with its quotes.
    EXPECT_EQ(ShareTokenStore::read(0), QStringLiteral("\"fresh-token-5\""));
    QFile settings(UserSettings::filePath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    // Searches without the quotes and the last digit, so the readable token would be found however
    // it was quoted.
    EXPECT_FALSE(settings.readAll().contains("fresh-token"));
    EXPECT_TRUE(flickr->loginPanel->isHidden());
    EXPECT_FALSE(flickr->shareWidget->isHidden());
    EXPECT_TRUE(flickr->shareBut->isEnabled());
}

TEST_F(ShareViewTest, PagesCutTextToTheirLimitsBeforeTheCursor)
{
    CShareView& view = open();
    CSharePage* flickr = view.page(0);
    CSharePage* twitter = view.page(2);

    // Pasting 300 characters at once must leave the first 260, so the limit holds for a block of
    // text and not just for typing.
    QApplication::clipboard()->setText(QString(300, QLatin1Char('a')));
    flickr->nameStr->setFocus();
    flickr->nameStr->paste();
    EXPECT_EQ(flickr->nameStr->toPlainText(), QString(260, QLatin1Char('a')));

    flickr->descriptionStr->setPlainText(QString(1000, QLatin1Char('d')));
    QTextCursor c = flickr->descriptionStr->textCursor();
    c.setPosition(10);
    flickr->descriptionStr->setTextCursor(c);
    // At position 10 this makes 1001 characters with the cursor at 11. The one before the cursor,
    // the X itself, is removed: the text is as before and the cursor is back at 10.
    flickr->descriptionStr->insertPlainText(QStringLiteral("X"));
    EXPECT_EQ(flickr->descriptionStr->toPlainText(), QString(1000, QLatin1Char('d'))) << "the 1001st goes again";
    EXPECT_EQ(flickr->descriptionStr->textCursor().position(), 10);

    twitter->descriptionStr->setPlainText(QString());
    // Typed one at a time, 120 characters stop at 110, the shorter limit of the Twitter page.
    for (int i = 0; i < 120; ++i)
        twitter->descriptionStr->insertPlainText(QStringLiteral("t"));
    EXPECT_EQ(twitter->descriptionStr->toPlainText().size(), 110);
}

TEST_F(ShareViewTest, EscapeAndRightClicksAreSwallowedInThePages)
{
    CShareView& view = open();
    view.show();
    bool rejected = false;
    QObject::connect(&view, &QDialog::rejected, [&] { rejected = true; });
    // An unhandled Escape would travel up to the dialog, and QDialog answers it with reject(). It
    // is sent to the page and to a button on it, since either may have the focus.
    QTest::keyClick(view.page(0), Qt::Key_Escape);
    QTest::keyClick(view.page(0)->loginBtn, Qt::Key_Escape);
    EXPECT_FALSE(rejected);
    EXPECT_TRUE(view.isVisible());
    // Built by hand because sendEvent() returns whether the event was taken, which the QTest click
    // helpers do not tell.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    EXPECT_TRUE(QApplication::sendEvent(view.page(0), &press)) << "the filter took it";
}

TEST_F(ShareViewTest, TheWindowStaysResponsiveDuringASlowUploadAndClosingEndsIt)
{
    ASSERT_TRUE(ShareTokenStore::write(2, QStringLiteral("\"tw\"")));
    CShareView& view = open();
    view.tabWidget()->setCurrentIndex(2);
    m_server.setBehaviour(ShareTestServer::Behaviour::Stall);
    QTest::mouseClick(view.page(2)->shareBut, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view.isUploading(); }));
    // Five ticks of a 10 ms timer show that the event loop keeps turning; a blocking upload would
    // let none through.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    ASSERT_TRUE(waitUntil([&] { return ticks >= 5; }, 5000));
    // Still uploading, so the ticks were counted during the upload and not after it.
    EXPECT_TRUE(view.isUploading());
    view.reject();
    // Closing must end the upload at once, as no event loop runs before this check.
    EXPECT_FALSE(view.isUploading());
}

TEST_F(ShareViewTest, AServiceWithACertificateNobodyTrustsGetsNothing)
{
    // A second service, reached over https. Its address replaces the one from SetUp() before the
    // window is opened.
    ShareTestServer tls(true);
    {
        auto settings = UserSettings::open();
        settings->setValue(QStringLiteral("veverudarevaro/sharingApiBaseUrl"), tls.baseUrl());
        settings->sync();
    }
    ASSERT_TRUE(tls.baseUrl().startsWith(QStringLiteral("https://")));
    ASSERT_TRUE(ShareTokenStore::write(2, QStringLiteral("\"tw\"")));
    CShareView& view = open();
    view.tabWidget()->setCurrentIndex(2);
    QTest::mouseClick(view.page(2)->shareBut, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view.page(2)->messageLabel->text() == QStringLiteral("Failed to share!"); }));
    // Other traces of a connection may be recorded; what must not appear is a POST that carries
    // parts.
    for (const RecordedRequest& r : tls.requests())
        EXPECT_FALSE(r.method == "POST" && !r.parts.isEmpty()) << "no part of the picture reached the service";
}

} // namespace

#include "TestCShareView.moc"
