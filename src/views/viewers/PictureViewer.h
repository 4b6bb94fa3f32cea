#pragma once

#include "fetch/Thumbs.h"
#include "views/viewers/StepCursor.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DetailsLine;
class QAbstractButton;
class Hit;
class NoticeSpot;
class LinesLabel;
class QPushButton;
class SearchModel;
class SymbolButton;

// One picture result shown big over the grid, with its title, its details and a bar of
// actions. It opens whenever the model's viewing result is a picture and closes when that is
// cleared; inside it the arrow keys page through the shown results without touching
// `viewing`. The full picture is fetched for the result shown; an answer that arrives after
// the viewer moved on to another result is dropped.
class PictureViewer final : public QWidget
{
    Q_OBJECT
    // The signals carry results: their meta type must be known as a QObject pointer.
    Q_MOC_INCLUDE("runtime/Hit.h")
    Q_DISABLE_COPY_MOVE(PictureViewer)

public:
    // The bar's commands that act on the shown result through the file actions.
    enum class Action { copy, saveToDownloads, saveAs, share, reveal, findSimilar, openPage, searchWithIt };
    Q_ENUM(Action)

    // What fetching a result's full picture gave: its bytes, or why there are none.
    struct Fetched {
        std::optional<QByteArray> bytes;
        QString error;
    };
    using Loader = std::function<QCoro::Task<Fetched>(QPointer<Hit>)>;

    static const QString kGettingLine;
    static const QString kUnreadable;

    PictureViewer(SearchModel &model, QWidget *parent = nullptr);
    ~PictureViewer() override;

    // The result shown now; none while closed.
    [[nodiscard]] Hit *hit() const;
    // The full picture once it is loaded.
    [[nodiscard]] const QImage &image() const { return m_image; }
    // Why the full picture can't be shown.
    [[nodiscard]] const std::optional<QString> &problem() const { return m_problem; }
    // The cached thumbnail shown dimmed while the full picture loads.
    [[nodiscard]] const QImage &placeholder() const { return m_placeholder; }
    [[nodiscard]] bool isOpen() const;
    // The buttons of the bar, by their text (the arrows by their help text).
    [[nodiscard]] QList<QAbstractButton *> buttons() const;

    // Pages `step` places through the shown results; a video hands over to the video viewer. A
    // file of this computer that went is named in the notice instead, and the next page is
    // the one past it.
    void go(int step);
    // Closes the viewer and clears the model's viewing result.
    void dismiss();
    // The window's notice strip, laid over the top of the picture area: the viewer covers the
    // one under the window's bars, and what a step or a command tells must be seen. The strip
    // shows and hides itself; the viewer places it.
    void setNotice(QWidget *notice);

    // How full pictures are fetched; the picture fetching by default.
    void setLoader(Loader loader);
    // The default: the result's full picture through the download folder, read only when it
    // is a plain file of a picture's size.
    static QCoro::Task<Fetched> fetchFull(QPointer<Hit> hit);

signals:
    // A command of the bar for the shown result; "Find Similar" and "Search with It" close
    // the viewer first.
    void actionRequested(PictureViewer::Action action, Hit *hit);
    // The answer for the shown result was applied: a picture or a problem.
    void loaded();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    class Stage;

    void viewingChanged();
    void open(Hit *hit);
    void load();
    void letGo();
    // Drops the picture shown, the one standing in for it and the problem told instead.
    void forget();
    // Shows `hit`, held while it is shown: a search begun again behind the viewer lets go of
    // the model's results.
    void present(Hit *hit);
    void refreshBar();
    void fitParent();
    static QCoro::Task<> cachedThumb(QPointer<PictureViewer> self, QString thumb, Thumbs::Of of, int id);
    static QCoro::Task<> loadTask(QPointer<PictureViewer> self, QPointer<Hit> hit, int id, Loader loader);

    SearchModel &m_model;
    QPointer<Hit> m_hit;
    QSharedPointer<Hit> m_held;
    QImage m_image;
    std::optional<QString> m_problem;
    QImage m_placeholder;
    Loader m_loader;
    StepCursor m_cursor;

    Stage *m_stage = nullptr;
    LinesLabel *m_title = nullptr;
    DetailsLine *m_details = nullptr;
    SymbolButton *m_previous = nullptr;
    SymbolButton *m_next = nullptr;
    QPushButton *m_reveal = nullptr;
    QPushButton *m_similar = nullptr;
    QPushButton *m_openPage = nullptr;
    QPushButton *m_searchWith = nullptr;
    QList<QAbstractButton *> m_buttons;
    std::unique_ptr<NoticeSpot> m_notice;
};
