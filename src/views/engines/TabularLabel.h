#pragma once

#include <QLabel>

class QPainter;
class QTextLayout;

// A wrapping label whose digits all take the width of the widest one, so a number that counts
// up doesn't make its line shiver. Qt 6.4 offers no font feature for tabular figures: each
// digit gets the letter spacing that makes up the difference. text() stays the plain text.
class TabularLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TabularLabel)
public:
    explicit TabularLabel(const QString &text, QWidget *parent = nullptr);

    // The width `text` takes on one line in `font` with digits of equal width.
    [[nodiscard]] static double advance(const QString &text, const QFont &font);
    // Draws `text` on one line from `origin` (its top left) in the painter's font and pen.
    static void paint(QPainter &painter, QPointF origin, const QString &text);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays `text` out in `font` at `width` (one line when width < 0); the laid height.
    static double lay(QTextLayout &layout, const QString &text, const QFont &font, double width, Qt::LayoutDirection direction);
};
