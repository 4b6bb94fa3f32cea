#pragma once

#include <QFont>
#include <QGraphicsView>

// Words drawn in a face at any size, fractions of a pixel included, selectable with the mouse
// and copied as the user typed them. Qt draws a font only at whole pixel sizes, so the words
// are laid at the next whole size and the drawing is scaled down to the size asked.
class FontPreview final : public QGraphicsView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FontPreview)
public:
    explicit FontPreview(QWidget *parent = nullptr);

    // Shows `text` in the face `family` at `pixels`, wrapped at the preview's width (the caller
    // keeps the whole lines that fit). `text` is `words` as typed, or the start of them with an
    // ellipsis where they are cut: a copy gives `words`.
    void setPreview(const QString &text, const QString &words, const QString &family, double pixels);
    void setTextColor(const QColor &color);

    // The Edit menu's Copy and Select All while the preview has the focus: a copy gives the
    // user's own words, and is false when nothing is selected.
    Q_INVOKABLE bool copySelected();
    Q_INVOKABLE void selectAll();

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
    // What a copy of the characters [start, end) of `shown` gives: the same characters of
    // `words`, and when the range takes in the ellipsis that cuts them, the rest of the words
    // from its start.
    [[nodiscard]] static QString copied(const QString &shown, const QString &words, qsizetype start, qsizetype end);

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The wheel scrolls the page of cards, not the preview.
    void wheelEvent(QWheelEvent *event) override;

private:
    void lay();

    class Text;
    Text *m_item;
    QString m_family;
    double m_pixels = 0;
};
