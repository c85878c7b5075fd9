#pragma once

// The red, green and blue histogram of a picture as a widget. The histogram
// is drawn into a picture of the widget's size at the first setImage and
// kept at that size. GUI thread only.

#include <QImage>
#include <QWidget>

#include <memory>

class CHistogram : public QWidget {
    Q_OBJECT
public:
    explicit CHistogram(QWidget* parent = nullptr);
    ~CHistogram() override;

    // Recounts and redraws from `image` (any format; converted to 8-bit RGB
    // first when needed), then repaints.
    void setImage(QImage image);

    // The drawn histogram; null before the first setImage.
    const QImage* histogramPicture() const { return picture.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<QImage> picture;
};
