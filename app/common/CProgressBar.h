#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

// A percentage drawn from four pictures of one folder: the background
// "progressBar_bg.png", the left cap "progressBar_left.png", the one pixel
// wide middle "progressing.png" (stretched to the filled width) and the right
// cap "progressBar_right.png". The widget takes the background's size; 100
// percent fills the background less both caps, so that the right cap ends at
// the right edge. Both programs show it (the batch window and the updater's
// progress window), each with its own copy of the pictures. GUI thread only.
class CProgressBar : public QWidget
{
    Q_OBJECT // for its class name and findChild; no signals or slots

public:
    static constexpr const char* mainProgramFolder = ":/res/brivane/Images/batchWidget/progressBar/";

    // `folder` ends with "/" (a resource folder or a file-system one).
    explicit CProgressBar(QWidget* parent = nullptr,
                          const QString& folder = QString::fromLatin1(mainProgramFolder));

    // Filled width := percent x pixels per percent, truncated toward zero.
    // Not clamped: 0 or less draws the background alone; above 100 the middle
    // and the right cap run past the background and the fixed size clips them.
    void setValue(int percent);

    int fillWidth() const { return m_fillWidth; }
    double pixelsPerPercent() const { return m_pixelsPerPercent; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_background;
    QPixmap m_leftCap;
    QPixmap m_middle;
    QPixmap m_rightCap;
    int m_fillWidth = 0;
    double m_pixelsPerPercent = 0.0;
};
