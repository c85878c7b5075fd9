#pragma once

// The general dialog's form, written by hand in the shape uic gives forms.

#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

QT_BEGIN_NAMESPACE

class Ui_GeneralDialog
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* label = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* pushButton_1 = nullptr;
    QPushButton* pushButton_2 = nullptr;
    QPushButton* pushButton_3 = nullptr;

    void setupUi(QDialog* GeneralDialog)
    {
        if (GeneralDialog->objectName().isEmpty())
            GeneralDialog->setObjectName(QStringLiteral("GeneralDialog"));
        GeneralDialog->resize(228, 68);

        verticalLayout = new QVBoxLayout(GeneralDialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        // Fixed size: the dialog always takes exactly what its content needs.
        verticalLayout->setSizeConstraint(QLayout::SetFixedSize);
        // -1: the style's default margin, at the bottom only.
        verticalLayout->setContentsMargins(0, 0, 0, -1);

        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        // 9 pixels above the message too: the dialog's own top edge has no
        // margin, and text flush against the frame is hard to read.
        horizontalLayout_2->setContentsMargins(9, 9, 9, 0);
        label = new QLabel(GeneralDialog);
        label->setObjectName(QStringLiteral("label"));
        QFont font;
        font.setFamily(QStringLiteral("Arial"));
        font.setPointSize(9);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: rgb(221, 221, 221);"));
        label->setAlignment(Qt::AlignCenter);
        horizontalLayout_2->addWidget(label);
        verticalLayout->addLayout(horizontalLayout_2);

        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setContentsMargins(9, 0, 9, 0);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        pushButton_1 = makeButton(GeneralDialog, QStringLiteral("pushButton_1"));
        horizontalLayout->addWidget(pushButton_1);
        pushButton_2 = makeButton(GeneralDialog, QStringLiteral("pushButton_2"));
        horizontalLayout->addWidget(pushButton_2);
        pushButton_3 = makeButton(GeneralDialog, QStringLiteral("pushButton_3"));
        horizontalLayout->addWidget(pushButton_3);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addLayout(horizontalLayout);

        retranslateUi(GeneralDialog);
    }

    void retranslateUi(QDialog* GeneralDialog)
    {
        GeneralDialog->setWindowTitle(QString());
        // Design texts only: every caller replaces them through its content.
        label->setText(QStringLiteral("TextLabel"));
        pushButton_1->setText(QStringLiteral("pushButton_1"));
        pushButton_2->setText(QStringLiteral("pushButton_2"));
        pushButton_3->setText(QStringLiteral("pushButton_3"));
    }

private:
    static QPushButton* makeButton(QWidget* parent, const QString& name)
    {
        auto* button = new QPushButton(parent);
        button->setObjectName(name);
        button->setFixedSize(62, 28);
        button->setFocusPolicy(Qt::NoFocus);
        // The message's font, and little padding: the program's style sheet
        // pads push buttons by 12 pixels a side, which leaves a 62-pixel
        // button too narrow for "Cancel". A caller's style sheet still
        // decides everything else.
        QFont font;
        font.setFamily(QStringLiteral("Arial"));
        font.setPointSize(9);
        button->setFont(font);
        button->setStyleSheet(QStringLiteral("QPushButton{padding: 0px 2px;}"));
        return button;
    }
};

namespace Ui {
class GeneralDialog : public Ui_GeneralDialog {};
} // namespace Ui

QT_END_NAMESPACE
