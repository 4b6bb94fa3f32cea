#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class Hit;
class ElidedLabel;
class QAbstractButton;
class QHBoxLayout;
class QMenu;
class QScrollArea;
class QToolButton;
class SearchModel;

// The row at the foot of the main window with the common actions on the selected result: a
// bookmark star, the buttons of the result's kind (a file of this machine, a web video, a web
// picture), then the result's site and details at the right edge. When the row hasn't room for
// all the words, the info gives way first, then the buttons' words down to those that tell
// each from the others, and then the row scrolls sideways. It follows the selection,
// the result's late size and format answers and bookmarking done anywhere else; it keeps
// nothing of its own and every control calls an operation of the model or the actions.
class ActionBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActionBar)
public:
    static constexpr int kPadX = 12;
    static constexpr int kPadY = 8;
    static constexpr int kSpacing = 8;
    static const QString kBookmarkHelp;
    static const QString kRemoveBookmarkHelp;

    explicit ActionBar(SearchModel &model, QWidget *parent = nullptr);

    // The selected result when it is among the current results; none otherwise.
    [[nodiscard]] Hit *hit() const { return m_hit; }
    // The texts of the set's controls in order, the star left out.
    [[nodiscard]] QStringList texts() const;
    // A control of the set by its text; none when the set has no such control.
    [[nodiscard]] QAbstractButton *button(const QString &text) const;
    // The menu of the "Insert Into" or "Open With" control.
    [[nodiscard]] QMenu *menu(const QString &text) const;
    [[nodiscard]] QToolButton *star() const { return m_star; }
    [[nodiscard]] ElidedLabel *info() const { return m_info; }
    // The result's site and details, the empty ones left out, joined by " · ".
    [[nodiscard]] static QString infoText(const Hit &hit);
    // The widths of controls that want `wanted` in `room`: all they want when that fits, else
    // the widest are narrowed to one width, the largest that fits, and the others keep theirs;
    // none is narrowed below its `least` (0 when there is none), even when that doesn't fit.
    [[nodiscard]] static QList<int> fairWidths(const QList<int> &wanted, int room, const QList<int> &least = {});
    // The first words of `text` that tell it from every one of `others`: no other begins with
    // them, and they end on a word of some length, not on a joining one ("in", "to", "the").
    // The whole text when nothing shorter does.
    [[nodiscard]] static QString leastWords(const QString &text, const QStringList &others);
    // The row of the star, the controls and the info, which scrolls sideways when the controls
    // are down to their least words and still don't fit.
    [[nodiscard]] QScrollArea *strip() const { return m_strip; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void follow();
    void build();
    void followStar();
    void followInfo();
    void addButton(const QString &text, const QString &help, std::function<void(Hit *)> action);
    QMenu *addMenu(const QString &text);
    void buildLocal();
    // The applications that open the result, then "Other…".
    void fillOpenWith();
    void buildVideo();
    void buildPicture();
    // Narrows the buttons when the row hasn't room for their whole words (each then shortens
    // its words and shows them whole in its help); the menus keep their own width and the info
    // takes what they all leave.
    void fitControls();
    void followLeastWords();
    [[nodiscard]] static bool isMenu(const QAbstractButton *control);

    SearchModel &m_model;
    QPointer<Hit> m_hit;
    QScrollArea *m_strip;
    QWidget *m_row;
    QHBoxLayout *m_set;
    QToolButton *m_star;
    ElidedLabel *m_info;
    QList<QAbstractButton *> m_controls;
    QPointer<QMenu> m_openWith;
};
