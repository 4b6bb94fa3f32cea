#pragma once

#include <QLabel>

// A one-line label that shortens its text with an ellipsis to the width it is given and then
// shows the whole text as its help. Its text is plain: words from the web that look like
// markup are shown as they are, never drawn as rich text. It asks for its whole text's width
// and can be squeezed to an ellipsis.
class ElidedLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedLabel)
public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight);

    void setFullText(const QString &text);
    [[nodiscard]] const QString &fullText() const { return m_full; }
    // Whether the label shows less than its whole text.
    [[nodiscard]] bool elided() const { return text() != m_full; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();
    [[nodiscard]] QSize around(int textWidth) const;

    QString m_full;
    Qt::TextElideMode m_mode;
};
