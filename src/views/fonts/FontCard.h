#pragma once

#include "fonts/FontLibrary.h"
#include "platform/Cancel.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class FontPreview;
class QLabel;
class QPushButton;
class QStackedWidget;

// A card's own state, kept by the grid under the face's id while cards come and go.
class FontCardUI final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FontCardUI)
public:
    explicit FontCardUI(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    [[nodiscard]] bool installing() const { return m_installing; }
    void setInstalling(bool installing);

signals:
    void installingChanged();

private:
    bool m_installing = false;
};

// One font family in the fonts page's grid: its name, where it comes from, its kind, script
// and number of styles, the sample text (or a pangram) in the family's own font at the chosen
// size, and its buttons. Building a card asks the library to make its face drawable.
class FontCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FontCard)
public:
    static constexpr int kPadding = 12;
    static constexpr int kSpacing = 8;
    static constexpr int kTitleHeight = 22;
    static constexpr int kButtonsHeight = 26;
    static constexpr int kMaxLines = 3;
    static constexpr const char *kPangram = "The quick brown fox jumps over the lazy dog";
    static constexpr const char *kArabicPangram = "أبجد هوز حطي كلمن · The quick brown fox";

    FontCard(FontLibrary::Face face, FontLibrary &lib, FontCardUI *ui, QWidget *parent = nullptr);
    ~FontCard() override;

    [[nodiscard]] const FontLibrary::Face &face() const { return m_face; }
    // The text the card previews: the sample unless it is only blanks and tabs, else a pangram.
    [[nodiscard]] static QString text(const FontLibrary::Face &face, const FontLibrary &lib);
    // The kind, "Arabic" and the number of styles, joined by " · ".
    [[nodiscard]] static QString details(const FontLibrary::Face &face);
    // The height of a card `width` wide that previews `text` at `size`.
    [[nodiscard]] static int heightFor(const QString &text, double size, int width);
    // The preview's height: at least 1.4 × size, at most three lines.
    [[nodiscard]] static int previewHeight(const QString &text, double size, int width);
    // The lines `text` wraps into at `width` in `font`, as many whole ones as fit in `height`
    // (at least one, at most three): a preview never shows part of a line. `end`, when given,
    // receives where the kept lines end in `text`.
    [[nodiscard]] static QStringList wholeLines(const QString &text, const QFont &font, int width, int height,
                                                qsizetype *end = nullptr);
    // What the preview shows of `text` in that room: its whole lines that fit, the last of them
    // ending with an ellipsis when the text goes on past it.
    [[nodiscard]] static QString fitted(const QString &text, const QFont &font, int width, int height);

    // What the card shows, for its tests.
    [[nodiscard]] QString firstButtonText() const;
    [[nodiscard]] bool firstButtonEnabled() const;
    [[nodiscard]] bool waiting() const;
    [[nodiscard]] FontPreview *preview() const { return m_preview; }
    [[nodiscard]] QPushButton *firstButton() const { return m_first; }
    [[nodiscard]] QPushButton *copyButton() const { return m_copy; }
    [[nodiscard]] QPushButton *siteButton() const { return m_site; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The preview's font is fetched while the card shows; leaving the view stops the fetch.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void follow();
    void pressFirst();
    static QCoro::Task<> installTask(FontLibrary *lib, QPointer<FontCardUI> ui, FontLibrary::Face face);

    FontLibrary::Face m_face;
    FontLibrary &m_lib;
    QPointer<FontCardUI> m_ui;
    QLabel *m_chip = nullptr;
    QLabel *m_details = nullptr;
    QStackedWidget *m_previewStack = nullptr;
    FontPreview *m_preview = nullptr;
    QWidget *m_waiting = nullptr;
    QPushButton *m_first = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_site = nullptr;
    CancelToken m_preparing;
};
