#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <utility>

class Chip;
class FontGrid;
class FontLibrary;
class QLabel;
class QLineEdit;
class QSlider;
class SearchModel;
class Spinner;

// The fonts page: the source and kind menus, the sample field and the size slider, the
// library's problem line, and the grid of cards of the faces the library shows for the main
// search field's words. It keeps no state: everything it shows and changes is the library's.
class FontsView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FontsView)
public:
    static constexpr const char *kPlaceholder = "Type your own words to preview";
    static constexpr const char *kArabicPlaceholder = "اكتب كلماتك هنا للمعاينة";
    static constexpr double kMinSize = 12;
    static constexpr double kMaxSize = 120;

    FontsView(FontLibrary &lib, SearchModel &model, QWidget *parent = nullptr);

    // The source menu's titles and values, and the kind menu's values, in menu order.
    [[nodiscard]] static const QList<std::pair<QString, QString>> &sources();
    [[nodiscard]] static const QStringList &kinds();
    [[nodiscard]] static QString sourceTitle(const QString &source);
    [[nodiscard]] static QString kindTitle(const QString &category);
    [[nodiscard]] static QString sizeTip(double size);

    [[nodiscard]] FontGrid *grid() const { return m_grid; }
    [[nodiscard]] Chip *sourceMenu() const { return m_sourceMenu; }
    [[nodiscard]] Chip *kindMenu() const { return m_kindMenu; }
    [[nodiscard]] QLineEdit *sampleField() const { return m_sample; }
    [[nodiscard]] QSlider *sizeSlider() const { return m_slider; }
    [[nodiscard]] QWidget *sizeGroup() const { return m_sizeGroup; }
    [[nodiscard]] QLabel *banner() const { return m_banner; }
    [[nodiscard]] Spinner *spinner() const { return m_spinner; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void follow();
    void refill();

    FontLibrary &m_lib;
    SearchModel &m_model;
    Chip *m_sourceMenu;
    Chip *m_kindMenu;
    QLineEdit *m_sample;
    QWidget *m_sizeGroup;
    QSlider *m_slider;
    Spinner *m_spinner;
    QLabel *m_banner;
    FontGrid *m_grid;
};
