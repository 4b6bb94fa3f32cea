#pragma once

#include "views/viewers/StepCursor.h"

#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class DetailsLine;
class Hit;
class NoticeSpot;
class LinesLabel;
class PlayerWebView;
class QAbstractButton;
class QLabel;
class QPushButton;
class RelatedColumn;
class RelatedVideos;
class SearchModel;
class SymbolButton;

// One video result shown big over the results window: the web player with the title, the
// details, a bar of commands and a status line under it on the left, the related videos on
// the right. It opens whenever the model's viewing result is a video and closes when that is
// cleared or becomes a picture. Inside it the arrows step through the shown results (onto a
// picture it hands over to the picture viewer) and a related video plays in place; every
// video plays in the one player the viewer made when it opened.
class VideoViewer final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VideoViewer)
public:
    static const QString kSaveTip;

    explicit VideoViewer(SearchModel &model, QWidget *parent = nullptr);
    ~VideoViewer() override;

    [[nodiscard]] bool isOpen() const { return m_player != nullptr; }
    // The video shown now; none while closed.
    [[nodiscard]] Hit *hit() const;
    // The second the shown video started at.
    [[nodiscard]] double from() const { return m_from; }
    [[nodiscard]] const std::optional<QString> &status() const { return m_status; }
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] PlayerWebView *player() const { return m_player; }
    [[nodiscard]] RelatedVideos *related() const { return m_related; }
    [[nodiscard]] RelatedColumn *column() const { return m_column; }
    // A button of the bar by its text (the arrows by their help text); none when absent.
    [[nodiscard]] QAbstractButton *button(const QString &text) const;
    // What the status line says of a video that plays only on its own page, as its tile does.
    [[nodiscard]] static QString onItsPage(const Hit &hit);

    // The result before (-1) or after (+1) among the shown ones; nothing at either end. A file
    // of this computer that went is named in the notice instead, and the next step goes on
    // past it.
    void go(int step);
    // Plays `hit` in place from its start; the grid's selection stays.
    void choose(Hit *hit);
    // Saves the shown video into Downloads, when its site allows it.
    void download();
    // Closes the viewer: the model shows no result big any more.
    void dismiss();
    // The window's notice strip, laid over the top of the picture area: the viewer covers the
    // one under the window's bars, and what a step or a command tells must be seen. The strip
    // shows and hides itself; the viewer places it.
    void setNotice(QWidget *notice);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

signals:
    // The viewer opened, closed, or moved to another video.
    void shown();

private:
    void viewingChanged();
    void open(Hit *hit, double from);
    void close();
    void present(Hit *hit, double from);
    void keepShown();
    void refresh();
    void setStatus(std::optional<QString> status);

    SearchModel &m_model;
    QPointer<Hit> m_hit;
    StepCursor m_cursor;
    double m_from = 0;
    std::optional<QString> m_status;
    bool m_saving = false;
    // Each opening has its number, so that the reports of a save started before a close
    // change nothing in a later opening.
    quint64 m_opening = 0;
    PlayerWebView *m_player = nullptr;
    RelatedVideos *m_related = nullptr;
    RelatedColumn *m_column = nullptr;
    // The model's results the viewer shows: the video it plays and those its column lists.
    QList<QSharedPointer<Hit>> m_kept;

    QWidget *m_left = nullptr;
    QWidget *m_stage = nullptr;
    LinesLabel *m_title = nullptr;
    QLabel *m_details = nullptr;
    QLabel *m_statusLine = nullptr;
    SymbolButton *m_previous = nullptr;
    SymbolButton *m_next = nullptr;
    QPushButton *m_save = nullptr;
    QList<QAbstractButton *> m_buttons;
    std::unique_ptr<NoticeSpot> m_notice;
};
