/*
 * Builds the welcome window: a coloured band, a logo next to a greeting and two picture buttons, a
 * dividing line, and a footer with a check box, a hint and a close button. Unlike a form with
 * fixed positions it relies on nested layouts, whose stretches decide which parts grow with the
 * window. setupUi creates the widgets as children of the dialog, fills in the texts through
 * retranslateUi and connects the close button. The two open buttons and the check box are left
 * unconnected, so their effect is up to the code that uses the form.
 */
#pragma once

// The start-up screen's form, written by hand in the shape uic gives forms
// (object names are what the dialog and tests look widgets up by).

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

QT_BEGIN_NAMESPACE

class Ui_StartupLayout
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    // Gets no text in retranslateUi; it serves as a plain coloured band along the top.
    QLabel* label_5 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QWidget* widget = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QToolButton* openImageButton = nullptr;
    QToolButton* openImagesButton = nullptr;
    QFrame* line_2 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QCheckBox* checkBox = nullptr;
    QLabel* label_3 = nullptr;
    QPushButton* pushButton = nullptr;

    void setupUi(QDialog* StartupLayout)
    {
        const QString icon = QStringLiteral(":/res/brivane/Images/Other/HDR Brivane Pro icon.png");
        // A prefix for picture paths, to which the buttons below append the rest of a file name;
        // the closing slash is needed for that.
        const QString other = QStringLiteral(":/res/brivane/Images/Other/");
        if (StartupLayout->objectName().isEmpty())
            StartupLayout->setObjectName(QStringLiteral("StartupLayout"));
        // Only a starting size. The content row needs 20 + 200 + 24 + 458 + 20 = 722 pixels of
        // width, where 458 is two buttons of 223 and their gap of 12, so 747 leaves 25 to spare.
        StartupLayout->resize(747, 316);
        StartupLayout->setMinimumHeight(314);
        StartupLayout->setWindowOpacity(0.97);
        StartupLayout->setWindowIcon(QIcon(icon));
        StartupLayout->setStyleSheet(QStringLiteral("QDialog#StartupLayout{background-color: rgb(41, 41, 41);}"));

        verticalLayout = new QVBoxLayout(StartupLayout);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        // No margin at the left, top and right lets the band and the dividing line run from edge
        // to edge; the inner rows bring their own side margins.
        verticalLayout->setContentsMargins(0, 0, 0, 9);

        label_5 = new QLabel(StartupLayout);
        label_5->setObjectName(QStringLiteral("label_5"));
        label_5->setMinimumHeight(10);
        QFont bandFont;
        bandFont.setPointSize(12);
        label_5->setFont(bandFont);
        label_5->setStyleSheet(QStringLiteral("background-color: rgb(81, 81, 81);"));
        label_5->setAlignment(Qt::AlignCenter);
        verticalLayout->addWidget(label_5);

        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setContentsMargins(20, 10, 20, 10);
        horizontalLayout->setSpacing(24);
        widget = new QWidget(StartupLayout);
        widget->setObjectName(QStringLiteral("widget"));
        widget->setMinimumSize(200, 200);
        // A border-image is stretched over the whole widget, so the logo follows the widget's
        // size. The #widget id ties the rule to the object name set above.
        widget->setStyleSheet(QStringLiteral("QWidget#widget{border-image: url(%1);}").arg(icon));
        horizontalLayout->addWidget(widget);

        verticalLayout_2 = new QVBoxLayout();
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        label = new QLabel(StartupLayout);
        label->setObjectName(QStringLiteral("label"));
        QFont welcomeFont(QStringLiteral("Arial"));
        welcomeFont.setPointSize(18);
        label->setFont(welcomeFont);
        label->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);"));
        verticalLayout_2->addWidget(label);
        label_2 = new QLabel(StartupLayout);
        label_2->setObjectName(QStringLiteral("label_2"));
        QFont headingFont(QStringLiteral("Arial"));
        headingFont.setPointSize(20);
        label_2->setFont(headingFont);
        label_2->setStyleSheet(QStringLiteral("color: rgb(255, 180, 28);"));
        verticalLayout_2->addWidget(label_2);
        // This stretch and the equal one after the button row share the spare height, so the
        // buttons sit midway between the heading and the bottom of the column.
        verticalLayout_2->addStretch(1);

        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(12);
        openImageButton = makeButton(StartupLayout, QStringLiteral("openImageButton"), other + QStringLiteral("openAFile"));
        horizontalLayout_2->addWidget(openImageButton);
        openImagesButton =
            makeButton(StartupLayout, QStringLiteral("openImagesButton"), other + QStringLiteral("openAFolder"));
        horizontalLayout_2->addWidget(openImagesButton);
        // Collects the spare width at the right, which keeps both buttons at the left edge under
        // the heading.
        horizontalLayout_2->addStretch(1);
        verticalLayout_2->addLayout(horizontalLayout_2);
        verticalLayout_2->addStretch(1);
        // The factor 1 gives added width to the text column while the logo keeps its 200 pixels;
        // the same factor on the next line gives added height to this row rather than to the band
        // or the footer.
        horizontalLayout->addLayout(verticalLayout_2, 1);
        verticalLayout->addLayout(horizontalLayout, 1);

        line_2 = new QFrame(StartupLayout);
        line_2->setObjectName(QStringLiteral("line_2"));
        line_2->setFrameShape(QFrame::HLine);
        line_2->setFrameShadow(QFrame::Sunken);
        verticalLayout->addWidget(line_2);

        horizontalLayout_3 = new QHBoxLayout();
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        horizontalLayout_3->setContentsMargins(20, 0, 12, 0);
        checkBox = new QCheckBox(StartupLayout);
        checkBox->setObjectName(QStringLiteral("checkBox"));
        QFont boxFont(QStringLiteral("Arial"));
        boxFont.setPointSize(8);
        checkBox->setFont(boxFont);
        checkBox->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);"));
        // A default only: the form does not know a stored choice, so a caller that keeps one has
        // to set it after setupUi.
        checkBox->setChecked(true);
        horizontalLayout_3->addWidget(checkBox);
        label_3 = new QLabel(StartupLayout);
        label_3->setObjectName(QStringLiteral("label_3"));
        QFont footerFont(QStringLiteral("Arial"));
        footerFont.setPointSize(9);
        label_3->setFont(footerFont);
        label_3->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);"));
        label_3->setAlignment(Qt::AlignCenter);
        // The hint takes the width left between the check box and the close button and is centred
        // in that space, not in the window.
        horizontalLayout_3->addWidget(label_3, 1);
        pushButton = new QPushButton(StartupLayout);
        pushButton->setObjectName(QStringLiteral("pushButton"));
        pushButton->setMinimumSize(72, 32);
        // A single arg() call replaces both occurrences of %1, since they carry the same number.
        pushButton->setStyleSheet(
            QStringLiteral("QPushButton{border-image: url(%1closeNormal.png);}"
                           "QPushButton:pressed{border-image: url(%1closePressed.png);}")
                .arg(other));
        horizontalLayout_3->addWidget(pushButton);
        verticalLayout->addLayout(horizontalLayout_3);

        // Has to come after the labels and the check box exist, because it writes to them without
        // a null check.
        retranslateUi(StartupLayout);
        // Closing by this button ends the dialog as accepted, whereas Escape rejects it, so the
        // result code alone does not show that a picture was chosen.
        QObject::connect(pushButton, &QPushButton::clicked, StartupLayout, &QDialog::accept);
    }

    void retranslateUi(QDialog* StartupLayout)
    {
        StartupLayout->setWindowTitle(QCoreApplication::translate("StartupLayout", "Startup"));
        label->setText(QCoreApplication::translate("StartupLayout", "Welcome to"));
        label_2->setText(QCoreApplication::translate("StartupLayout", "HDR Brivane"));
        checkBox->setText(QCoreApplication::translate("StartupLayout", "Show this dialog on startup"));
        label_3->setText(QCoreApplication::translate("StartupLayout", "Open one picture or a folder of brackets to begin."));
    }

private:
    // A picture button without text: normal, hover and pressed pictures.
    static QToolButton* makeButton(QWidget* parent, const QString& name, const QString& stem)
    {
        // The stem is a path without its ending: one that ends in openAFile leads to
        // openAFileNormal.png, openAFileHover.png and openAFilePressed.png, so all three must
        // exist under these names.
        auto* button = new QToolButton(parent);
        button->setObjectName(name);
        // A minimum is enough here because border-image scales the picture with the button, where
        // a background-image would keep its own size.
        button->setMinimumSize(223, 53);
        button->setIconSize(QSize(16, 16));
        button->setStyleSheet(QStringLiteral("QToolButton{border-image: url(%1Normal.png);}"
                                             "QToolButton:hover{border-image: url(%1Hover.png);}"
                                             "QToolButton:pressed{border-image: url(%1Pressed.png);}")
                                  .arg(stem));
        return button;
    }
};

namespace Ui {
// Lets the form be called Ui::StartupLayout without clashing with a dialog class of that name
// outside the namespace.
class StartupLayout : public Ui_StartupLayout
{
};
} // namespace Ui

QT_END_NAMESPACE
