/*
 * Builds and runs one page of the share window for Flickr (tab 0), Facebook (tab 1) or Twitter
 * (tab 2). The page has two panels in the same place: a login button while no token is stored, and
 * the share form once there is one. User actions disable the controls and are passed to the
 * CShareView window, whose signals carry a tab index and come back to the slots here, which enable
 * the controls again. Signals for another tab are ignored. Widgets that a service does not have
 * stay null, so shared code tests for them.
 */
#include "CSharePage.h"

#include "CShareView.h"
#include "ShareTokenStore.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kPic = QStringLiteral(":/res/brivane/Images/ShareView/pic/");

// The words of the form are pictures, so each label has a fixed size and takes its text from the
// resource file named here. The parent owns the label.
QLabel* caption(QWidget* parent, const char* objectName, const QString& picture, int width)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    label->setFixedSize(width, 20);
    label->setPixmap(QPixmap(kPic + picture));
    return label;
}

// Makes the one-line boxes as well as the large one, differing only in height and background.
// Since the scroll bars are off, longer text is reached with the cursor. Tab moves on to the next
// control instead of inserting a character.
QPlainTextEdit* textBox(QWidget* parent, const char* objectName, int height, const QString& background)
{
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(QLatin1String(objectName));
    box->setFixedSize(184, height);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setTabChangesFocus(true);
    box->setStyleSheet(QStringLiteral("QPlainTextEdit{border:0px; color: rgb(180, 180, 180); font-family: Arial; "
                                      "font-size: 10pt; background-image: url(%1%2);}")
                           .arg(kPic, background));
    return box;
}

// Every %1 is replaced by the same stem, so one call names four pictures. The order of the rules
// matters: when several states hold, the later rule wins, so pressed must follow hover and
// disabled must come last.
QString buttonSheet(const QString& stem)
{
    return QStringLiteral("QPushButton{border:0px; border-image:url(%1.png);}"
                          "QPushButton:hover{border-image:url(%1_hover.png);}"
                          "QPushButton:pressed{border-image:url(%1_pressed.png);}"
                          "QPushButton:disabled{border-image:url(%1_disabled.png);}")
        .arg(stem);
}

// These three arrays are read with the tab number as index, so they must keep the same order and
// length, and the tab must be 0, 1 or 2.
const char* const kLogin[] = {"flickr", "facebook", "twitter"};
const char* const kTitle[] = {"txt_flickr.png", "txt_facebook.png", "txt_twitter.png"};
const int kTitleWidth[] = {124, 143, 139};

} // namespace

// Qt::Widget makes the dialog an ordinary child that can sit inside its parent instead of opening
// as a window of its own.
CSharePage::CSharePage(int tab, QWidget* parent, CShareView* window)
    : QDialog(parent, Qt::Widget)
    , m_tab(tab)
    , m_window(window)
{
    // The form has to exist first: the lines below hide one of its panels and connect its buttons.
    buildForm();

    m_token = ShareTokenStore::read(m_tab);
    // Exactly one of the two panels is left showing. A stored token leads straight to the share
    // form, without a login.
    if (m_token.isEmpty())
        shareWidget->hide();
    else
        loginPanel->hide();

    connect(shareBut, &QPushButton::clicked, this, &CSharePage::startShare);
    // The button for switching the user starts the same login as the login button, so onLogin()
    // must work from either panel.
    connect(cancelButton, &QPushButton::clicked, this, &CSharePage::onLogin);
    connect(loginBtn, &QPushButton::clicked, this, &CSharePage::onLogin);
    // The page also works without a window: each use of m_window is guarded, and then nothing is
    // sent or received.
    if (m_window) {
        connect(m_window, &CShareView::authSuccess, this, &CSharePage::onAuthSuccess);
        connect(m_window, &CShareView::authActiveFailed, this, &CSharePage::onAuthActiveQuit);
        connect(m_window, &CShareView::uploadSuccess, this, &CSharePage::onUploadFinished);
        // The page of tab 2 has no album box, so it does not listen for album lists.
        if (m_tab != 2)
            connect(m_window, &CShareView::updateAlums, this, &CSharePage::onUpdateAlum);
    }
    // Only the Flickr page has a name and a label box. On the other pages these entries are null
    // and are skipped.
    for (QPlainTextEdit* box : {nameStr, descriptionStr, labelStr})
        if (box)
            connect(box, &QPlainTextEdit::textChanged, this, &CSharePage::textChangedDealing);
}

// Creates the widgets in the order in which they appear in the column. It must run once, before
// anything else touches the members. Which captions and boxes are added depends on the tab, and
// the members left unset are what the null tests elsewhere rely on.
void CSharePage::buildForm()
{
    setObjectName(m_tab == 0 ? QStringLiteral("CFlickrDlg") : m_tab == 1 ? QStringLiteral("FacebookDlg")
                                                                          : QStringLiteral("CTwitter"));
    setFixedSize(800, 491);

    imageLabel = new QLabel(this);
    imageLabel->setObjectName(QStringLiteral("imageLabel"));
    imageLabel->setGeometry(12, 12, 569, 458);
    imageLabel->setAlignment(Qt::AlignCenter);
    imageLabel->setStyleSheet(QStringLiteral("#imageLabel{background-image: url(%1floor.png);}").arg(kPic));

    // Puts the 184 wide column 16 pixels from the right edge: 800 - 184 - 16 = 600. The picture
    // area ends at 12 + 569 = 581, which leaves a gap of 19.
    const int columnX = 800 - 184 - 16;
    // The whole height for every service: the shorter columns end in empty
    // room, which the message line may need for a second or third line.
    const int columnHeight = 458;
    shareWidget = new QWidget(this);
    shareWidget->setObjectName(QStringLiteral("shareWidget"));
    shareWidget->setGeometry(columnX, 12, 184, columnHeight);
    auto* column = new QVBoxLayout(shareWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(caption(shareWidget, "label", QLatin1String(kTitle[m_tab]), kTitleWidth[m_tab]));
    column->addSpacing(4);

    const QString comboSheet = QStringLiteral(
        "QComboBox{border:0px; border-image:url(%1comboBox.png); color: rgb(200, 200, 200); font-family: Arial; "
        "font-size: 10pt; padding-left: 6px;}"
        "QComboBox:disabled{color: rgb(100, 100, 100);}"
        "QComboBox::drop-down{border:0px; width: 28px; height: 27px;}"
        "QComboBox::down-arrow{image:url(%1derDropdownpfeil.png); width: 28px; height: 27px;}")
                                   .arg(kPic);
    // Sets the member albumComboBox, so it may be called at most once per page; the Flickr and
    // Facebook branches call it once each. The two pages differ only in the object name and the
    // caption picture.
    auto addAlbum = [&](const char* captionName, const QString& picture, const char* comboName) {
        column->addWidget(caption(shareWidget, captionName, picture, 184));
        albumComboBox = new QComboBox(shareWidget);
        albumComboBox->setObjectName(QLatin1String(comboName));
        albumComboBox->setEditable(false);
        albumComboBox->setFixedSize(184, 27);
        albumComboBox->setStyleSheet(comboSheet);
        column->addWidget(albumComboBox);
    };

    if (m_tab == 0) {
        column->addWidget(caption(shareWidget, "label_4", QStringLiteral("txt_name.png"), 184));
        nameStr = textBox(shareWidget, "nameStr", 27, QStringLiteral("inputBox.png"));
        column->addWidget(nameStr);
        column->addWidget(caption(shareWidget, "label_3", QStringLiteral("txt_describe.png"), 184));
    } else if (m_tab == 1) {
        addAlbum("label_3", QStringLiteral("txt_album.png"), "photoAbulmQCTB");
        column->addWidget(caption(shareWidget, "label_5", QStringLiteral("txt_describe.png"), 184));
    } else {
        column->addWidget(caption(shareWidget, "label_2", QStringLiteral("txt_describe.png"), 184));
    }
    descriptionStr = textBox(shareWidget, "descriptionStr", 107, QStringLiteral("bigInputBox.png"));
    // Replaces the whole style sheet set by textBox(), not just parts of it, so the border and
    // background have to be repeated here.
    descriptionStr->setStyleSheet(QStringLiteral("border:0px;color: rgb(110, 110, 110); font:\"Arial\"; "
                                                 "font-size:13px; background-image: url(%1bigInputBox.png)")
                                      .arg(kPic));
    column->addWidget(descriptionStr);

    if (m_tab == 0) {
        column->addWidget(caption(shareWidget, "label_2", QStringLiteral("txt_label.png"), 184));
        labelStr = textBox(shareWidget, "labelStr", 27, QStringLiteral("inputBox.png"));
        column->addWidget(labelStr);
        addAlbum("label_5", QStringLiteral("txt_photoAlbum.png"), "albumComboBox");
        column->addWidget(caption(shareWidget, "label_6", QStringLiteral("txt_privacySettings.png"), 184));
        auto* privacy = new QHBoxLayout;
        privacy->setSpacing(0);
        const QString radioSheet = QStringLiteral("QRadioButton::indicator{image:url(") + kPic
                                   + QStringLiteral("11_25.png);} QRadioButton::indicator:checked{image:url(") + kPic
                                   + QStringLiteral("11_22.png);}");
        // Radio buttons with the same parent exclude each other by default in Qt, so the two need
        // no button group. The words are shown as an icon, which is why no text is set.
        auto radio = [&](const char* name, const QString& picture) {
            auto* b = new QRadioButton(shareWidget);
            b->setObjectName(QLatin1String(name));
            b->setFixedWidth(80);
            b->setStyleSheet(radioSheet);
            b->setIcon(QIcon(kPic + picture));
            b->setIconSize(QSize(60, 20));
            privacy->addWidget(b);
            return b;
        };
        privateRadioButton = radio("privateRadioButton", QStringLiteral("txt_confidentiality.png"));
        publicRadioButton = radio("publicRadioButton", QStringLiteral("txt_public.png"));
        privacy->addStretch();
        column->addLayout(privacy);
        // Private is the starting choice, so a photo becomes public only after the user has picked
        // the other button.
        privateRadioButton->setChecked(true);
    }

    column->addSpacing(6);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    shareBut = new QPushButton(shareWidget);
    shareBut->setObjectName(QStringLiteral("shareBut"));
    shareBut->setFixedSize(67, 33);
    shareBut->setDefault(true);
    // The plain face of this button is stored as share_default.png, whereas buttonSheet() asks for
    // share.png. The replacement hits only that rule, because the others read share_hover.png,
    // share_pressed.png and share_disabled.png.
    shareBut->setStyleSheet(buttonSheet(kPic + QStringLiteral("share")).replace(
        QStringLiteral("share.png"), QStringLiteral("share_default.png")));
    cancelButton = new QPushButton(shareWidget);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setFixedSize(67, 33);
    cancelButton->setStyleSheet(buttonSheet(kPic + QStringLiteral("switchUser")));
    buttons->addWidget(shareBut);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    column->addLayout(buttons);

    messageLabel = new QLabel(shareWidget);
    messageLabel->setObjectName(QStringLiteral("messageLabel"));
    // Up to three lines where one is too short for the longer messages at this size.
    messageLabel->setMinimumSize(184, 25);
    messageLabel->setMaximumSize(200, 60);
    messageLabel->setWordWrap(true);
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setStyleSheet(QStringLiteral("color: rgb(210, 210, 210); font-family: Arial; font-size: 11pt;"));
    column->addWidget(messageLabel);
    column->addStretch();

    // Lies over the same rectangle as shareWidget. The constructor and onAuthSuccess() take care
    // that only one of them is shown.
    loginPanel = new QWidget(this);
    loginPanel->setObjectName(QStringLiteral("widget"));
    loginPanel->setGeometry(columnX, 12, 184, 458);
    auto* login = new QVBoxLayout(loginPanel);
    login->setContentsMargins(0, 0, 0, 0);
    login->addStretch();
    loginBtn = new QPushButton(loginPanel);
    loginBtn->setObjectName(QStringLiteral("loginBtn"));
    loginBtn->setFixedSize(183, 48);
    const QString stem = QStringLiteral(":/res/brivane/Images/ShareView/Log in/") + QLatin1String(kLogin[m_tab]);
    // The pressed pictures of the login buttons are spelled "_pessed" in the resources, so the
    // name has to be changed to match. PictureTable::stateOfName() knows this spelling too.
    loginBtn->setStyleSheet(buttonSheet(stem).replace(QStringLiteral("_pressed.png"), QStringLiteral("_pessed.png")));
    login->addWidget(loginBtn);
    login->addStretch();
}

// Collects what is in the form at the time of the call. Fields the service does not have keep the
// default values of ShareInfo, as does the album id when the box is empty or no album has the
// shown name.
ShareInfo CSharePage::getShareInfo() const
{
    ShareInfo info;
    info.Description = descriptionStr->toPlainText();
    if (albumComboBox) {
        info.AlbumName = albumComboBox->currentText();
        // The first id, in text order, of an album of that name.
        for (auto it = m_albums.cbegin(); it != m_albums.cend(); ++it)
            if (!info.AlbumName.isEmpty() && it.value() == info.AlbumName) {
                // The box holds only names, so the id is looked up backwards. With the albums 11 =
                // "Trip" and 12 = "Trip", the map is walked in key order and 11 is taken, even if
                // the second entry was chosen.
                info.AlbumID = it.key();
                break;
            }
    }
    if (m_tab == 0) {
        info.Title = nameStr->toPlainText();
        info.Tags = labelStr->toPlainText();
        info.IsPublic = privateRadioButton->isChecked() ? QStringLiteral("0") : QStringLiteral("1");
    }
    return info;
}

void CSharePage::showLoadingAlbums()
{
    messageLabel->setText(tr("Loading album list..."));
    setControlsEnabled(false);
}

// Switches both panels, hidden or not. Every path that calls this with false needs a later signal
// from the window that turns the controls on again, otherwise the page stays locked.
void CSharePage::setControlsEnabled(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{loginBtn, shareBut, cancelButton, nameStr, descriptionStr,
                                                      labelStr, albumComboBox, privateRadioButton,
                                                      publicRadioButton})
        if (w)
            w->setEnabled(enabled);
}

// Locks the tab and the form for the time of the upload; onUploadFinished() releases both. This
// happens before sharePhoto(), so that an answer arriving during that call is not undone by
// disabling afterwards.
void CSharePage::startShare()
{
    messageLabel->setText(tr("Sending..."));
    if (m_window)
        m_window->setShareTabEnabled(m_tab, false);
    setControlsEnabled(false);
    if (m_window)
        m_window->sharePhoto(m_token);
}

// Asks the window for the login page and waits. The old token stays in m_token until
// onAuthSuccess() replaces it, so an abandoned login leaves the current user in place.
void CSharePage::onLogin()
{
    messageLabel->setText(tr("loading..."));
    m_hasAlbumList = false;
    setControlsEnabled(false);
    if (m_window)
        m_window->requestLoginPage();
}

void CSharePage::onAuthSuccess(int index)
{
    if (index != m_tab)
        return;
    // The signal brings only the tab index, so the token is read again from the store. It must
    // have been saved there before the signal is sent.
    const QString token = ShareTokenStore::read(m_tab);
    // Without a token there is nothing to switch to: the panels stay as they are, and the login
    // button is released for another try.
    if (token.isEmpty()) {
        loginBtn->setEnabled(true);
        messageLabel->setText(QStringLiteral(" "));
        return;
    }
    shareWidget->show();
    loginPanel->hide();
    m_token = token;
    if (m_tab == 2) {
        // No album list: usable at once.
        setControlsEnabled(true);
        messageLabel->setText(QStringLiteral(" "));
        return;
    }
    // The window has already asked for the album list.
    showLoadingAlbums();
    // The tab stays locked until onUpdateAlum() arrives with the list and releases it together
    // with the controls.
    if (m_window)
        m_window->setShareTabEnabled(m_tab, false);
    setControlsEnabled(false);
}

// The login was given up, so the message is removed and the controls come back. The visible panel
// does not change: whoever was switching users still sees the share form.
void CSharePage::onAuthActiveQuit(int index)
{
    if (index != m_tab)
        return;
    messageLabel->setText(QString());
    setControlsEnabled(true);
}

// Ends the wait that began in onAuthSuccess(). An empty list also releases the page; the box is
// then empty and m_hasAlbumList is false.
void CSharePage::onUpdateAlum(const QMap<QString, QString>& albums, int index)
{
    if (index != m_tab || !albumComboBox)
        return;
    // The map is kept because the box shows only names and getShareInfo() needs the ids. Clearing
    // the box before filling it prevents entries of a former user from remaining.
    m_albums = albums;
    albumComboBox->clear();
    for (auto it = m_albums.cbegin(); it != m_albums.cend(); ++it)
        albumComboBox->addItem(it.value());
    m_hasAlbumList = albumComboBox->count() > 0;
    if (m_window)
        m_window->setShareTabEnabled(m_tab, true);
    setControlsEnabled(true);
    messageLabel->setText(QStringLiteral(" "));
}

// 1 is success, 0 and -1 are failures, and -2 is a refused repetition. Any other code leaves the
// message as it was, but the tab and the controls are released in every case, so that the page
// cannot stay locked after an upload.
void CSharePage::onUploadFinished(int code, int index)
{
    if (index != m_tab)
        return;
    if (code == 1) {
        messageLabel->setText(tr("Photo shared successfully!"));
    } else if (code == 0 || code == -1) {
        messageLabel->setText(tr("Failed to share!"));
    } else if (code == -2) {
        // Stays red for the rest of the window's life.
        messageLabel->setStyleSheet(QStringLiteral("color:rgb(217, 26, 26); font-family: Arial; font-size: 11pt;"));
        messageLabel->setText(tr("Repeated sharing not permitted during a single session."));
    }
    if (m_window)
        m_window->setShareTabEnabled(m_tab, true);
    setControlsEnabled(true);
}

// Counts UTF-16 units, as QString does. Only the description depends on the service, with 110 for
// tab 2 and 1000 otherwise; the name and label boxes share 260.
int CSharePage::limitOf(const QPlainTextEdit* box) const
{
    if (box == descriptionStr)
        return m_tab == 2 ? 110 : 1000;
    return 260;
}

// One slot serves all boxes and finds the changed one through sender(), so it does nothing when
// called directly rather than by a signal.
void CSharePage::textChangedDealing()
{
    auto* box = qobject_cast<QPlainTextEdit*>(sender());
    if (!box)
        return;
    const QString text = box->toPlainText();
    const int limit = limitOf(box);
    const int excess = text.size() - limit;
    if (excess <= 0)
        return;
    // Cut what was typed or pasted last: the characters just before the
    // cursor.
    const int cursor = box->textCursor().position();
    // With a limit of 110, pasting 5 characters at position 50 of a 108 character text gives size
    // 113, cursor 55 and excess 3. Characters 52 to 54 are removed and the cursor returns to 52.
    // If the cursor stands nearer to the start than the excess, the cut begins at 0 and also takes
    // characters after the cursor.
    const int start = std::max(0, cursor - excess);
    const QString shortened = QString(text).remove(start, excess);
    // This emits textChanged again and re-enters the slot, but the text now has exactly the
    // allowed length, so the inner call returns at the excess test. It also resets the cursor,
    // which is why the position is set afterwards.
    box->setPlainText(shortened);
    QTextCursor c = box->textCursor();
    c.setPosition(std::min(start, shortened.size()));
    box->setTextCursor(c);
}
