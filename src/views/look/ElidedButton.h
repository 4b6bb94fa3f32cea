#pragma once

#include <QPushButton>

// A push button whose words shorten with an ellipsis when the button is given less than their
// width, and are then shown whole in its help, ahead of the help it was given. Its text() stays
// whole. It asks for its whole text's width and can be squeezed to a letter and the ellipsis.
class ElidedButton final : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedButton)
public:
    explicit ElidedButton(const QString &text, QWidget *parent = nullptr);

    // The help (tooltip) it shows, with its whole words in front while they are shortened.
    void setHelp(const QString &help);
    [[nodiscard]] const QString &help() const { return m_help; }
    // The words as drawn at the present width; whole until the button is first given a size.
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] bool elided() const { return shownText() != text(); }

    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] int textRoom() const;
    void followHelp();

    QString m_help;
};
