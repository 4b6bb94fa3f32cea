#pragma once

#include <QClipboard>
#include <QLabel>

// A label of at most a few lines: its text is broken into lines of the width it is given (at a
// blank, or anywhere in a word longer than a line), and when more is left after the last line
// that line ends with an ellipsis and the whole text becomes the label's help. Its height
// follows its width, so a long title never takes more than its lines from what stands beside
// it. Its text is plain; it can still be selected when the label allows it, and what a selection
// copies is the text's own: the breaks between the lines are the blanks they took, the ellipsis
// stands for all it leaves out, and the whole of what shows is the whole text.
class LinesLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinesLabel)
public:
    explicit LinesLabel(int lines, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    [[nodiscard]] const QString &fullText() const { return m_full; }
    // Whether the label shows less than its whole text.
    [[nodiscard]] bool elided() const { return m_elided; }
    [[nodiscard]] int maximumLines() const { return m_lines; }

    // What of a text fits in a width: its lines, and whether the last one ends in an ellipsis.
    struct Laid {
        QStringList lines;
        bool elided = false;
        // Where each line begins in the text with its blanks made one.
        QList<qsizetype> starts;
        // How many characters end the last line for what was left out.
        qsizetype ellipsis = 0;
    };
    // The lines `text` takes in `width` with `font`, no more than `lines`, the last one elided
    // when text is left over. Blanks and line breaks inside the text count as one blank.
    [[nodiscard]] static Laid laidOut(const QString &text, const QFont &font, int width, int lines);
    // What of `text` the characters `from` to `to` of its lines (joined by line breaks) stand for.
    [[nodiscard]] static QString textOf(const Laid &laid, const QString &text, qsizetype from, qsizetype to);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    // The Edit menu's Copy: the selection's own words; false when nothing is selected.
    Q_INVOKABLE bool copySelected();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void fit();
    // What the selection copies; nothing when none.
    [[nodiscard]] QString selectedFullText() const;
    void copySelection(QClipboard::Mode mode) const;
    [[nodiscard]] int room(int width) const;
    [[nodiscard]] int heightOf(int lines) const;

    QString m_full;
    Laid m_laid;
    int m_lines;
    bool m_elided = false;
};
