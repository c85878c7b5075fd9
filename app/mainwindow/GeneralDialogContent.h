#pragma once

#include <QString>

// What a CGeneralDialog shows: a style sheet for the whole dialog, a title
// (carried along, never displayed), the message and, for each of the three
// buttons, whether it shows and its text. A plain value, copied freely.
struct GeneralDialogContent
{
    GeneralDialogContent() = default;
    GeneralDialogContent(const QString& styleSheet, const QString& title, const QString& message,
                         bool button1Visible, const QString& button1Text,
                         bool button2Visible, const QString& button2Text,
                         bool button3Visible, const QString& button3Text)
        : styleSheet(styleSheet), title(title), message(message),
          button1Visible(button1Visible), button1Text(button1Text),
          button2Visible(button2Visible), button2Text(button2Text),
          button3Visible(button3Visible), button3Text(button3Text)
    {
    }

    QString styleSheet;
    QString title;
    QString message;
    bool button1Visible = false;
    QString button1Text;
    bool button2Visible = false;
    QString button2Text;
    bool button3Visible = false;
    QString button3Text;
};
