#pragma once

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSet>
#include <QString>

class CMainWindow;
class QMouseEvent;
class QPaintEvent;

// One tile of the main window's thumbnail strip: the source picture scaled
// into 70 x 50 with its kind ("LDR", "RAW", "HDR") in the corner. Presses are
// turned into the window's selection signals; a drag of a multi-selection
// released over the image view (the drop zone the window hands over at each
// press) opens the merge options. The strip sets the properties "src_path",
// "src_positionNumbers", "src_width" and "src_height". GUI thread only.
class ActionLabel : public QLabel
{
    Q_OBJECT

public:
    // The tile's frame (a style sheet): a new tile is unselected; the strip
    // switches it as the selection changes.
    static constexpr const char* unselectedStyle =
        "background-color: rgb(0,0,0);border:3px solid gray;border-radius:8px;padding:2px 4px;";
    static constexpr const char* selectedStyle =
        "background-color: rgb(0,0,0);border:3px solid #587FF0;border-radius:8px;padding:2px 4px;";

    ActionLabel(QWidget* parent, CMainWindow* owner, const QPixmap& pixmap, const QString& caption,
                const QString& suffix);
    ~ActionLabel() override;

    void setPixmap(const QPixmap& pixmap);
    QImage image() const { return m_image; }
    void setScrollOffset(int offset) { m_nScrollOffset = offset; }
    void setDropZone(ActionLabel* key, const QSet<ActionLabel*>& selection, int zoneWidth, int zoneHeight);

    // Read access for the window and the tests.
    QString caption() const { return m_sCaption; }
    QString suffix() const { return m_sSuffix; }
    const QPixmap& thumbnail() const { return m_thumbnail; }
    bool isDragging() const { return m_bDragging; }
    bool isClickPending() const { return m_bClickPending; }
    bool isModifierClickPending() const { return m_bModifierClickPending; }
    static int dropZoneWidth() { return s_nDropZoneWidth; }
    // Whether a drag released at this point of the strip widget lands on the
    // image view (and so opens the merge options).
    bool dropsOnView(const QPoint& stripPoint) const { return insideDropZone(stripPoint, 116); }
    static int dropZoneHeight() { return s_nDropZoneHeight; }

signals:
    void doubleClicked();
    void pressClicked();
    void controlClicked();
    void shiftClicked();
    void rightClicked();
    void allPress();
    void triggeredAlignment();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The cursor position in the strip widget's coordinates.
    QPoint pointInStrip(QMouseEvent* event) const;
    bool insideDropZone(const QPoint& point, int left) const;

    QPixmap m_thumbnail;
    QString m_sCaption;
    QString m_sSuffix;
    bool m_bDragging = false;
    bool m_bModifierClickPending = false;
    bool m_bClickPending = false;
    ActionLabel* m_pKey = nullptr;
    QSet<ActionLabel*> m_selection;
    QImage m_image;
    CMainWindow* m_pOwner = nullptr;
    int m_nScrollOffset = 0;

    static int s_nDropZoneWidth;
    static int s_nDropZoneHeight;
};
