/*
 * Builds the batch window's widgets on a 625 by 421 dialog, at fixed pixel positions that go with
 * the captions in the background picture. setupUi makes the path fields, picture buttons and radio
 * columns through three local helpers, has retranslateUi fill in the texts and last connects each
 * operator radio button to its own settings button. The pointers are null until setupUi has run,
 * and the widgets belong to the dialog's child tree, so they are deleted with it.
 */
#pragma once

// The batch window's form, written by hand in the shape uic gives forms
// (object names are what the window, the job writer and tests look widgets
// up by). Every caption is drawn into the background picture, so no button,
// radio button or check box carries a text.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWidget>

QT_BEGIN_NAMESPACE

class Ui_Batch
{
public:
    QLineEdit* inputLineEdit = nullptr;
    QPushButton* inputBrowse = nullptr;
    QLineEdit* outputLineEdit = nullptr;
    QPushButton* outputBrowse = nullptr;
    QCheckBox* saveJpgCheckBox = nullptr;
    QCheckBox* saveHdrCheckBox = nullptr;
    // The untranslated item texts run from 1 to 9, so the item at index i reads i + 1: index 0
    // reads 1 and index 8 reads 9.
    QComboBox* comboBox = nullptr;
    QWidget* alignColumn = nullptr;
    QRadioButton* alignBt = nullptr;
    QRadioButton* noAlignBt = nullptr;
    QWidget* ghostColumn = nullptr;
    QRadioButton* Bt_Antighost = nullptr;
    QRadioButton* Bt_NoAntighost = nullptr;
    QWidget* operatorColumn = nullptr;
    QRadioButton* ltbBt = nullptr;
    QRadioButton* lteBt = nullptr;
    QRadioButton* ftcBt = nullptr;
    // Each carries a dynamic property mode of 0, 1 or 2, so one slot can serve all three and read
    // from the sender which section to show.
    QPushButton* setBt_1 = nullptr;
    QPushButton* setBt_2 = nullptr;
    QPushButton* setBt_3 = nullptr;
    QPushButton* startBtn = nullptr;
    QPushButton* stopBtn = nullptr;
    QPushButton* closeBtn = nullptr;
    QLabel* label_8 = nullptr;
    QProgressBar* progressBar = nullptr;
    QPushButton* pauseBtn = nullptr;

    void setupUi(QDialog* Batch)
    {
        // The QDialog#Batch rule below matches by object name. A dialog that arrives with another
        // name keeps it and goes without the background picture.
        if (Batch->objectName().isEmpty())
            Batch->setObjectName(QStringLiteral("Batch"));
        Batch->resize(625, 421);
        Batch->setFixedSize(625, 421);
        // Arial where installed; the style sheet's family list falls back to
        // the system's sans-serif font.
        Batch->setStyleSheet(QStringLiteral(
            "QDialog#Batch{background-image: url(:/res/brivane/Images/batchWidget/BG.png);"
            " background-repeat: no-repeat;}"
            "QLabel{font: 9pt \"Arial\", sans-serif; color: #BCBCBC; background: transparent;}"
            "QRadioButton, QCheckBox{background: transparent;}"
            "QRadioButton::indicator{width: 15px; height: 15px;"
            " image: url(:/res/brivane/Images/batchWidget/radio_default.png);}"
            "QRadioButton::indicator:hover{image: url(:/res/brivane/Images/batchWidget/radio_hover.png);}"
            "QRadioButton::indicator:checked{image: url(:/res/brivane/Images/batchWidget/radio_checked.png);}"
            "QCheckBox::indicator{width: 14px; height: 18px;"
            " image: url(:/res/brivane/Images/MergeHDRWidget/checkBox.png);}"
            "QCheckBox::indicator:checked{image: url(:/res/brivane/Images/MergeHDRWidget/checked.png);}"));

        // Builds a path field that takes nothing from the keyboard: read-only and without focus,
        // it changes through setText. border-image stretches the box picture to 507 by 24, and the
        // field ends at x 523, 18 pixels before its browse button.
        auto lineEdit = [Batch](const char* name, int y) {
            auto* edit = new QLineEdit(Batch);
            edit->setObjectName(QString::fromLatin1(name));
            edit->setGeometry(16, y, 507, 24);
            edit->setFixedSize(507, 24);
            edit->setReadOnly(true);
            edit->setFocusPolicy(Qt::NoFocus);
            edit->setStyleSheet(QStringLiteral(
                "QLineEdit{border-image: url(:/res/brivane/Images/batchWidget/browsebox.png);"
                " font: 9pt \"Arial\", sans-serif; color: rgb(180, 180, 180); padding-left: 4px;}"));
            return edit;
        };
        // Builds a button out of state pictures that share a base name: browse gives
        // browse_default.png, browse_hover.png and browse_pressed.png. A background-image is not
        // scaled to the button, so w and h have to fit the picture.
        auto button = [Batch](const char* name, const QString& picture, bool withDisabled, int x, int y, int w,
                              int h) {
            auto* push = new QPushButton(Batch);
            push->setObjectName(QString::fromLatin1(name));
            push->setGeometry(x, y, w, h);
            push->setFixedSize(w, h);
            push->setFocusPolicy(Qt::NoFocus);
            const QString base = QStringLiteral(":/res/brivane/Images/batchWidget/button/") + picture;
            QString sheet = QStringLiteral("QPushButton{border: none; background-image: url(%1_default.png);}"
                                           "QPushButton:hover{background-image: url(%1_hover.png);}"
                                           "QPushButton:pressed{background-image: url(%1_pressed.png);}")
                                .arg(base);
            if (withDisabled)
                sheet += QStringLiteral("QPushButton:disabled{background-image: url(%1_disabled.png);}").arg(base);
            push->setStyleSheet(sheet);
            return push;
        };
        // Builds radio buttons from top to bottom in the order of names and appends them to out in
        // that order. setupUi later picks them from out by position.
        auto radioColumn = [Batch](const char* name, int x, int y, int w, int h, int spacing,
                                   std::initializer_list<const char*> names, QVector<QRadioButton*>& out) {
            auto* column = new QWidget(Batch);
            column->setObjectName(QString::fromLatin1(name));
            column->setGeometry(x, y, w, h);
            auto* layout = new QVBoxLayout(column);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(spacing);
            // The group is exclusive by default, so checking one button clears the others of this
            // column and leaves the other columns alone. As a child of the column it is deleted
            // along with it.
            auto* group = new QButtonGroup(column);
            for (const char* radioName : names) {
                auto* radio = new QRadioButton(column);
                radio->setObjectName(QString::fromLatin1(radioName));
                radio->setFocusPolicy(Qt::NoFocus);
                layout->addWidget(radio);
                group->addButton(radio);
                out << radio;
            }
            return column;
        };

        inputLineEdit = lineEdit("inputLineEdit", 55);
        inputBrowse = button("inputBrowse", QStringLiteral("browse"), true, 541, 53, 64, 29);
        outputLineEdit = lineEdit("outputLineEdit", 117);
        outputBrowse = button("outputBrowse", QStringLiteral("browse"), true, 541, 115, 64, 29);

        saveJpgCheckBox = new QCheckBox(Batch);
        saveJpgCheckBox->setObjectName(QStringLiteral("saveJpgCheckBox"));
        saveJpgCheckBox->setGeometry(16, 159, 16, 16);
        saveJpgCheckBox->setFocusPolicy(Qt::NoFocus);
        saveHdrCheckBox = new QCheckBox(Batch);
        saveHdrCheckBox->setObjectName(QStringLiteral("saveHdrCheckBox"));
        saveHdrCheckBox->setGeometry(16, 183, 16, 16);
        saveHdrCheckBox->setFocusPolicy(Qt::NoFocus);

        comboBox = new QComboBox(Batch);
        comboBox->setObjectName(QStringLiteral("comboBox"));
        comboBox->setGeometry(507, 156, 56, 23);
        // The items are created empty because retranslateUi sets texts by index, and setItemText
        // has no effect on an index that does not exist. Adding the first item makes it current,
        // so the box starts at index 0.
        for (int i = 1; i <= 9; ++i)
            comboBox->addItem(QString());
        comboBox->setStyleSheet(QStringLiteral(
            "QComboBox{border-image: url(:/res/brivane/Images/batchWidget/selectleft.png);"
            " font: 9pt \"Arial\", sans-serif; color: rgb(180, 180, 180); padding-left: 6px;}"
            "QComboBox:disabled{color: rgb(100, 100, 100);}"
            "QComboBox::drop-down{border: none; width: 18px;"
            " image: url(:/res/brivane/Images/batchWidget/select_default.png);}"
            "QComboBox::drop-down:hover{image: url(:/res/brivane/Images/batchWidget/select_hover.png);}"
            "QComboBox::drop-down:pressed{image: url(:/res/brivane/Images/batchWidget/select_pressed.png);}"
            "QComboBox::down-arrow{image: none;}"
            "QComboBox QAbstractItemView{background: rgb(50, 50, 50); color: rgb(180, 180, 180);"
            " selection-background-color: rgb(80, 80, 80);}"));

        // The three calls append two, two and three buttons to the same list, which gives indexes
        // 0-1, 2-3 and 4-6. Reordering the calls or the names shifts the at() lookups below, and
        // the pointers would then name the wrong buttons without an error.
        QVector<QRadioButton*> radios;
        alignColumn = radioColumn("alignColumn", 30, 287, 22, 60, 18, {"alignBt", "noAlignBt"}, radios);
        ghostColumn = radioColumn("ghostColumn", 190, 287, 22, 60, 18, {"Bt_Antighost", "Bt_NoAntighost"}, radios);
        operatorColumn = radioColumn("operatorColumn", 377, 250, 22, 131, 4, {"ltbBt", "lteBt", "ftcBt"}, radios);
        alignBt = radios.at(0);
        noAlignBt = radios.at(1);
        Bt_Antighost = radios.at(2);
        Bt_NoAntighost = radios.at(3);
        ltbBt = radios.at(4);
        lteBt = radios.at(5);
        ftcBt = radios.at(6);

        setBt_1 = button("setBt_1", QStringLiteral("setting"), true, 535, 263, 70, 28);
        setBt_2 = button("setBt_2", QStringLiteral("setting"), true, 535, 298, 70, 28);
        setBt_3 = button("setBt_3", QStringLiteral("setting"), true, 535, 337, 70, 28);
        // The values equal CBatchSettingParams::Section: 0 Balancer, 1 Enhancer, 2 Compressor.
        setBt_1->setProperty("mode", 0);
        setBt_2->setProperty("mode", 1);
        setBt_3->setProperty("mode", 2);

        startBtn = button("startBtn", QStringLiteral("run"), true, 395, 390, 67, 23);
        stopBtn = button("stopBtn", QStringLiteral("stop"), true, 478, 390, 57, 23);
        closeBtn = button("closeBtn", QStringLiteral("close"), true, 550, 390, 57, 23);

        label_8 = new QLabel(Batch);
        label_8->setObjectName(QStringLiteral("label_8"));
        label_8->setGeometry(320, 393, 33, 16);
        label_8->setStyleSheet(QStringLiteral("QLabel{font: 8pt \"Arial\", sans-serif; color: rgb(190, 190, 190);}"));

        progressBar = new QProgressBar(Batch);
        progressBar->setObjectName(QStringLiteral("progressBar"));
        progressBar->setGeometry(50, 400, 151, 10);
        progressBar->setTextVisible(false);
        progressBar->setFocusPolicy(Qt::NoFocus);

        pauseBtn = new QPushButton(Batch);
        pauseBtn->setObjectName(QStringLiteral("pauseBtn"));
        pauseBtn->setGeometry(360, 10, 62, 28);
        pauseBtn->setFixedSize(62, 28);
        pauseBtn->setFocusPolicy(Qt::NoFocus);

        // Runs after the last widget is made, since it dereferences comboBox, label_8 and
        // pauseBtn.
        retranslateUi(Batch);

        // A switch from ltbBt to lteBt emits toggled(false) and toggled(true), which disables
        // setBt_1 and enables setBt_2. The signal comes with a change only: no radio button is
        // checked here, and the first one to be checked sets its own settings button and leaves
        // the two others as they are.
        QObject::connect(ltbBt, &QRadioButton::toggled, setBt_1, &QPushButton::setEnabled);
        QObject::connect(lteBt, &QRadioButton::toggled, setBt_2, &QPushButton::setEnabled);
        QObject::connect(ftcBt, &QRadioButton::toggled, setBt_3, &QPushButton::setEnabled);
    }

    // Can run again on a language change, but it writes the starting texts: label_8 returns to
    // 100% and pauseBtn to Pause, whatever they showed before.
    void retranslateUi(QDialog* Batch)
    {
        Batch->setWindowTitle(QCoreApplication::translate("Batch", "Batch"));
        // QT_TRANSLATE_NOOP marks the literals for the translation tools and leaves them as they
        // are; the lookup happens in the loop. Both places must name the context Batch, or the
        // lookup misses and the plain digit is shown.
        static const char* const sizes[] = {QT_TRANSLATE_NOOP("Batch", "1"), QT_TRANSLATE_NOOP("Batch", "2"),
                                            QT_TRANSLATE_NOOP("Batch", "3"), QT_TRANSLATE_NOOP("Batch", "4"),
                                            QT_TRANSLATE_NOOP("Batch", "5"), QT_TRANSLATE_NOOP("Batch", "6"),
                                            QT_TRANSLATE_NOOP("Batch", "7"), QT_TRANSLATE_NOOP("Batch", "8"),
                                            QT_TRANSLATE_NOOP("Batch", "9")};
        for (int i = 0; i < 9; ++i)
            comboBox->setItemText(i, QCoreApplication::translate("Batch", sizes[i]));
        label_8->setText(QCoreApplication::translate("Batch", " 100%"));
        pauseBtn->setText(QCoreApplication::translate("Batch", "Pause"));
    }
};

namespace Ui {
class Batch : public Ui_Batch
{
};
} // namespace Ui

QT_END_NAMESPACE
