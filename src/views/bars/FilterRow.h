#pragma once

#include <QWidget>

class Chip;
class QMenu;
class QScrollArea;
class QSlider;
class SearchModel;
class Slot;
class Spinner;

// The line of chips between the top bar and the results: video length or picture size (and
// vector format for logos), pictures or videos for local and bookmark searches, the places of
// the engine chooser, the sites waiting on the user and the duplicates menu, the Reels button,
// the sensitive menu, the thumbnail size and a spinner while the search runs. It keeps nothing:
// its menus write the model's filters and it redraws from the model. The controls from the Reels
// button on keep their place at the right end, whole; when the window is too narrow for the rest,
// that part gives way and scrolls sideways beside them.
class FilterRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FilterRow)
public:
    static constexpr int kSpacing = 10;
    static constexpr double kMinScale = 0.6;
    static constexpr double kMaxScale = 2.5;
    static constexpr int kSliderWidth = 80;

    explicit FilterRow(SearchModel &model, QWidget *parent = nullptr);

    [[nodiscard]] static QString kindLabel(const QString &kind);
    [[nodiscard]] static QString sizeLabel(const QString &size);
    // The size chip's help: what the size filter did with the results whose size isn't known.
    [[nodiscard]] static QString sizeHelp(qint64 unknown, bool more);

    [[nodiscard]] Chip *lengthChip() const { return m_length; }
    [[nodiscard]] Chip *sizeChip() const { return m_size; }
    [[nodiscard]] Chip *formatChip() const { return m_format; }
    [[nodiscard]] Chip *kindChip() const { return m_kind; }
    [[nodiscard]] Chip *reelsButton() const { return m_reels; }
    [[nodiscard]] Chip *sensitiveChip() const { return m_sensitive; }
    [[nodiscard]] QSlider *scaleSlider() const { return m_slider; }
    [[nodiscard]] Spinner *spinner() const { return m_spinner; }
    // The strip that holds the row's first part, the chips up to the sites waiting on the user,
    // and scrolls sideways.
    [[nodiscard]] QScrollArea *strip() const { return m_strip; }
    // The row's end, from the Reels button to the spinner, which never scrolls.
    [[nodiscard]] QWidget *end() const { return m_end; }
    // Places that later views fill: the engine chooser (or the local index's chip), the sites
    // waiting on the user, the duplicates menu.
    [[nodiscard]] Slot *foundBySlot() const { return m_foundBySlot; }
    [[nodiscard]] Slot *needsYouSlot() const { return m_needsYouSlot; }
    [[nodiscard]] Slot *duplicatesSlot() const { return m_duplicatesSlot; }

    [[nodiscard]] QSize sizeHint() const override;

private:
    [[nodiscard]] QMenu *menu(Chip *chip);
    void buildMenus();
    void follow();
    void followScale();

    SearchModel &m_model;
    QScrollArea *m_strip;
    QWidget *m_content;
    QWidget *m_end;
    Chip *m_length;
    Chip *m_size;
    Chip *m_format;
    Chip *m_kind;
    Slot *m_foundBySlot;
    Slot *m_needsYouSlot;
    Chip *m_reels;
    Slot *m_duplicatesSlot;
    Chip *m_sensitive;
    QWidget *m_scale;
    QSlider *m_slider;
    Spinner *m_spinner;
};
