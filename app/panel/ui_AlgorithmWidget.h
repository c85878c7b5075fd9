#pragma once

// The adjustment panel's form, in the shape uic gives forms: every widget is a
// member named by its object name (windows and tests look widgets up by these
// names). The 28 slider rows are not written out one by one: setupUi walks
// the row table (AlgorithmSliderTable) and builds each row from it.

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <QWidget>

#include <array>

QT_BEGIN_NAMESPACE

namespace Ui {

class AlgorithmWidget
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_57 = nullptr;
    QScrollArea* scrollArea = nullptr;
    QHBoxLayout* horizontalLayout_53 = nullptr;
    QWidget* main = nullptr;
    QVBoxLayout* verticalLayout_12 = nullptr;
    QHBoxLayout* horizontalLayout_58 = nullptr;

    // Title rows and bodies, by group.
    QPushButton* titleButton1 = nullptr; // tone mapping
    QPushButton* titleButton2 = nullptr; // auto enhancement
    QPushButton* titleButton3 = nullptr; // basic adjustment
    QPushButton* titleButton4 = nullptr; // tone adjustment
    QPushButton* titleButton5 = nullptr; // colour
    QPushButton* titleButton6 = nullptr; // detail
    QPushButton* titleButton7 = nullptr; // vignettes
    QPushButton* titleButton8 = nullptr; // noise reduction
    QPushButton* reset1 = nullptr;
    QPushButton* reset2 = nullptr;
    QPushButton* reset3 = nullptr;
    QPushButton* reset4 = nullptr;
    QPushButton* reset5 = nullptr; // the tone curve alone
    QPushButton* reset6 = nullptr;
    QPushButton* reset7 = nullptr;
    QPushButton* reset8 = nullptr;
    QPushButton* reset9 = nullptr;
    QWidget* widget = nullptr;    // tone mapping body
    QWidget* widget_2 = nullptr;  // Enhancer page
    QWidget* widget_3 = nullptr;  // Compressor page
    QWidget* widget_4 = nullptr;  // basic adjustment body
    QWidget* widget_5 = nullptr;  // Balancer page
    QWidget* widget_6 = nullptr;  // auto enhancement body
    QWidget* widget_7 = nullptr;  // tone adjustment block, inside widget_11
    QWidget* widget_8 = nullptr;  // colour body
    QWidget* widget_9 = nullptr;  // detail body
    QWidget* widget_10 = nullptr; // vignettes body
    QWidget* widget_11 = nullptr; // noise reduction body

    // Tone-mapping mode buttons and their captions.
    QRadioButton* BalancerRadioButton = nullptr;
    QRadioButton* EnhancerRadioButton = nullptr;
    QRadioButton* CompressorRadioButton = nullptr;
    QRadioButton* NoneRadioButton = nullptr;
    QLabel* label_33 = nullptr;
    QLabel* label_34 = nullptr;
    QLabel* label_35 = nullptr;
    QLabel* noneLabel = nullptr;

    // Colour body's first row.
    QLabel* middle16 = nullptr;
    QRadioButton* mousePicker = nullptr;
    QPushButton* auto1 = nullptr;

    // Section captions.
    QLabel* middle7 = nullptr;  // "Exposure" (the exposure row's caption)
    QLabel* middle8 = nullptr;  // "Shadows/Highlights"
    QLabel* middle9 = nullptr;  // "White/Black Point"
    QLabel* middle10 = nullptr; // "Curve"
    QLabel* middle17 = nullptr; // "Smoothness and Sharpening"
    QLabel* middle18 = nullptr; // "Chromatic Aberration"
    QLabel* middle19 = nullptr; // "Lens Correction"
    QLabel* middle20 = nullptr; // "Strength" (the noise row's caption)
    QHBoxLayout* horizontalLayout_26 = nullptr;

    // The sliders and their value boxes, named as the row table names them.
    QSlider* horizontalSlider = nullptr;
    QSlider* horizontalSlider_2 = nullptr;
    QSlider* horizontalSlider_3 = nullptr;
    QSlider* horizontalSlider_4 = nullptr;
    QSlider* horizontalSlider_5 = nullptr;
    QSlider* horizontalSlider_6 = nullptr;
    QSlider* horizontalSlider_7 = nullptr;
    QSlider* horizontalSlider_8 = nullptr;
    QSlider* horizontalSlider_9 = nullptr;
    QSlider* horizontalSlider_10 = nullptr;
    QSlider* horizontalSlider_11 = nullptr;
    QSlider* horizontalSlider_12 = nullptr;
    QSlider* horizontalSlider_13 = nullptr;
    QSlider* horizontalSlider_14 = nullptr;
    QSlider* horizontalSlider_15 = nullptr;
    QSlider* tempSlider = nullptr;
    QSlider* tintSlider = nullptr;
    QSlider* redSlider = nullptr;
    QSlider* greenSlider = nullptr;
    QSlider* blueSlider = nullptr;
    QSlider* horizontalSlider_21 = nullptr;
    QSlider* horizontalSlider_22 = nullptr;
    QSlider* horizontalSlider_23 = nullptr;
    QSlider* horizontalSlider_24 = nullptr;
    QSlider* horizontalSlider_25 = nullptr;
    QSlider* horizontalSlider_26 = nullptr;
    QSlider* horizontalSlider_27 = nullptr;
    QSlider* horizontalSlider_28 = nullptr;
    QLineEdit* lineEdit_1 = nullptr;
    QLineEdit* lineEdit_2 = nullptr;
    QLineEdit* lineEdit_3 = nullptr;
    QLineEdit* lineEdit_4 = nullptr;
    QLineEdit* lineEdit_5 = nullptr;
    QLineEdit* lineEdit_6 = nullptr;
    QLineEdit* lineEdit_7 = nullptr;
    QLineEdit* lineEdit_8 = nullptr;
    QLineEdit* lineEdit_9 = nullptr;
    QLineEdit* lineEdit_10 = nullptr;
    QLineEdit* lineEdit_11 = nullptr;
    QLineEdit* lineEdit_12 = nullptr;
    QLineEdit* lineEdit_13 = nullptr;
    QLineEdit* lineEdit_14 = nullptr;
    QLineEdit* lineEdit_15 = nullptr;
    QLineEdit* lineEdit_16 = nullptr;
    QLineEdit* lineEdit_17 = nullptr;
    QLineEdit* lineEdit_18 = nullptr;
    QLineEdit* lineEdit_19 = nullptr;
    QLineEdit* lineEdit_20 = nullptr;
    QLineEdit* lineEdit_21 = nullptr;
    QLineEdit* lineEdit_22 = nullptr;
    QLineEdit* lineEdit_23 = nullptr;
    QLineEdit* lineEdit_24 = nullptr;
    QLineEdit* lineEdit_25 = nullptr;
    QLineEdit* lineEdit_26 = nullptr;
    QLineEdit* lineEdit_27 = nullptr;
    QLineEdit* lineEdit_28 = nullptr;

    // Every slider and box in row-table order (AlgorithmSliderTable).
    std::array<QSlider*, 28> sliders{};
    std::array<QLineEdit*, 28> lineEdits{};

    void setupUi(QWidget* AlgorithmWidget);
};

} // namespace Ui

QT_END_NAMESPACE
