#pragma once

#include <QFont>
#include <QGraphicsView>

class QGraphicsTextItem;

// Words drawn in a face at any size, fractions of a pixel included, selectable with the mouse
// and copied as they stand. Qt draws a font only at whole pixel sizes, so the words are laid
// at the next whole size and the drawing is scaled down to the size asked.
class FontPreview final : public QGraphicsView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FontPreview)
public:
    explicit FontPreview(QWidget *parent = nullptr);

    // Shows `text` in the face `family` at `pixels`, wrapped at the preview's width (the caller
    // keeps the whole lines that fit).
    void setPreview(const QString &text, const QString &family, double pixels);
    void setTextColor(const QColor &color);

    // The words shown (the whole lines kept), the font they are laid in and the size they are
    // drawn at.
    [[nodiscard]] QString text() const;
    [[nodiscard]] QFont laidFont() const;
    [[nodiscard]] double drawnPixels() const;
    // The height the shown lines take, drawn.
    [[nodiscard]] double drawnHeight() const;

    // The face at the whole pixel size its words are laid in, and the scale that draws it at
    // `pixels`.
    [[nodiscard]] static QFont laidFont(const QString &family, double pixels);
    [[nodiscard]] static double scaleFor(double pixels);

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The wheel scrolls the page of cards, not the preview.
    void wheelEvent(QWheelEvent *event) override;

private:
    void lay();

    QGraphicsTextItem *m_item;
    QString m_text;
    QString m_family;
    double m_pixels = 0;
};
