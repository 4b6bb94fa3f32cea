#pragma once

#include <QPushButton>

// A push button whose words shorten with an ellipsis when the button is given less than their
// width, and are then shown whole in its help, ahead of the help it was given. Its text() stays
// whole. It asks for its whole text's width and can be squeezed to its least words and the
// ellipsis (a letter unless it is told which words it can't do without).
class ElidedButton final : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedButton)
public:
    explicit ElidedButton(const QString &text, QWidget *parent = nullptr);

    // The help (tooltip) it shows, with its whole words in front while they are shortened.
    void setHelp(const QString &help);
    [[nodiscard]] const QString &help() const { return m_help; }
    // The first words of its text that stay when it is at its narrowest; all of them keep it
    // whole. Empty for its first letter.
    void setLeastText(const QString &words);
    [[nodiscard]] const QString &leastText() const { return m_least; }
    // The words as drawn at the present width; whole until the button is first given a size.
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] bool elided() const { return shownText() != text(); }

    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] int textRoom() const;
    // What it shows at its narrowest, the ellipsis included.
    [[nodiscard]] QString leastShown() const;
    void followHelp();

    QString m_help;
    QString m_least;
};
