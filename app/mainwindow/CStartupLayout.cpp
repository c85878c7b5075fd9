/*
 * Runs a dialog that ends through accept() once a file or folder is picked, leaving the path and
 * its kind in two members for the caller to read. A cancelled picker changes neither and keeps the
 * dialog open. The start-up choice is separate: read on construction and stored on each click,
 * however the dialog ends.
 */
#include "CStartupLayout.h"

#include "CFileDialogs.h"
#include "CMainWindow.h"
#include "OpenStartFolders.h"
#include "UserSettings.h"
#include "ProgramSettingsGroup.h"

#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>

CStartupLayout::CStartupLayout(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint)
{
    setupUi(this);
    connect(openImageButton, &QToolButton::clicked, this, &CStartupLayout::onNewImage);
    connect(openImagesButton, &QToolButton::clicked, this, &CStartupLayout::onOpenImages);
    // Unlike toggled, clicked is not emitted by setChecked(), so loading the stored value below
    // does not write it again.
    connect(checkBox, &QCheckBox::clicked, this, &CStartupLayout::onCheckBox);
    // No release handler clears the drag flag, so a press on a control does; otherwise a move
    // passed up by the control could shift the dialog by an old offset.
    connect(openImageButton, &QToolButton::pressed, this, &CStartupLayout::mouseMoveFilter);
    connect(openImagesButton, &QToolButton::pressed, this, &CStartupLayout::mouseMoveFilter);
    connect(checkBox, &QCheckBox::pressed, this, &CStartupLayout::mouseMoveFilter);
    connect(pushButton, &QPushButton::pressed, this, &CStartupLayout::mouseMoveFilter);

    auto settings = UserSettings::open();
    settings->beginGroup(QLatin1String(kProgramSettingsGroup));
    // With nothing stored, the form's own check state stands and is saved, so the key exists from
    // then on.
    if (settings->contains(QStringLiteral("showstartup")))
        checkBox->setChecked(settings->value(QStringLiteral("showstartup")).toBool());
    else
        settings->setValue(QStringLiteral("showstartup"), checkBox->isChecked());
    settings->endGroup();
}

void CStartupLayout::onNewImage()
{
    openImageButton->setEnabled(false);
    const QString path = CFileDialogs::instance().openFileName(
        this, tr("Open File"), openFileStartFolder(*UserSettings::open()), CMainWindow::openFileFilter());
    if (!path.isEmpty()) {
        // Both members are set before accept(), because its signals can already lead a listener to
        // read them.
        m_bChosenFile = true;
        m_sChosenPath = path;
        accept();
    }
    openImageButton->setEnabled(true);
}

void CStartupLayout::onOpenImages()
{
    openImagesButton->setEnabled(false);
    const QString dir =
        CFileDialogs::instance().existingDirectory(this, tr("Open Folder"), openFolderStartFolder(*UserSettings::open()));
    if (!dir.isEmpty()) {
        m_bChosenFile = false;
        m_sChosenPath = dir;
        accept();
    }
    openImagesButton->setEnabled(true);
}

void CStartupLayout::onCheckBox()
{
    auto settings = UserSettings::open();
    settings->beginGroup(QLatin1String(kProgramSettingsGroup));
    settings->setValue(QStringLiteral("showstartup"), checkBox->isChecked());
    settings->endGroup();
    qDebug() << "showstartup" << checkBox->isChecked();
}

void CStartupLayout::mouseMoveFilter()
{
    m_bDragging = false;
}

void CStartupLayout::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
        m_dragOffset = event->pos();
        m_bDragging = true;
    }
}

void CStartupLayout::mouseMoveEvent(QMouseEvent* event)
{
    // With no frame, the press point is also the offset from the window's corner: pressed at (30,
    // 20), a pointer at global (530, 320) puts the corner at (500, 300).
    if (m_bDragging)
        move(event->globalPos() - m_dragOffset);
}

void CStartupLayout::keyPressEvent(QKeyEvent* event)
{
    // Every key is taken, so Escape does not close the screen.
    event->accept();
}
