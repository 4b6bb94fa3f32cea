#pragma once

#include "fonts/FontLibrary.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>

class FontCard;
class FontCardUI;
class QLabel;

// The fonts page's scrolling grid: as many columns as fit, each at least max(300, 9 × size)
// and at most 900 wide, 12 apart, rows as tall as their tallest card. Only the cards of the
// rows in view exist: the list can hold a whole catalogue, and building a card fetches its font.
class FontGrid final : public QAbstractScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FontGrid)
public:
    static constexpr int kPadding = 12;
    static constexpr int kGap = 12;
    static constexpr double kMinColumn = 300;
    static constexpr double kMaxColumn = 900;
    static constexpr int kEmptyAbove = 60;

    explicit FontGrid(FontLibrary &lib, QWidget *parent = nullptr);
    ~FontGrid() override;

    // The minimum column width at a preview size.
    [[nodiscard]] static double minColumn(double size);

    // Shows these faces, in order; `loading`: an empty list says nothing yet.
    void setFaces(QList<FontLibrary::Face> faces, bool loading);
    [[nodiscard]] const QList<FontLibrary::Face> &faces() const { return m_faces; }
    // The cards that exist now, by face id.
    [[nodiscard]] QList<FontCard *> builtCards() const { return m_cards.values(); }
    [[nodiscard]] FontCard *card(const QString &id) const { return m_cards.value(id); }
    // How many cards were ever built, for the tests of lazy building.
    [[nodiscard]] int cardsMade() const { return m_made; }
    [[nodiscard]] int columnCount() const { return m_columns; }
    [[nodiscard]] bool showsNoMatch() const;
    // Where a face's card lies in the content.
    [[nodiscard]] QRect cardRect(qsizetype index) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void relayout();
    void place();

    FontLibrary &m_lib;
    QList<FontLibrary::Face> m_faces;
    QHash<QString, FontCard *> m_cards;
    QHash<QString, FontCardUI *> m_uis;
    QList<int> m_rowTops;
    QList<int> m_rowHeights;
    int m_columns = 1;
    int m_columnWidth = 0;
    int m_left = kPadding;
    int m_height = 0;
    int m_made = 0;
    bool m_loading = false;
    QLabel *m_noMatch;
};
