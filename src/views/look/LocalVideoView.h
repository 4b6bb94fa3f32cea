#pragma once

#include <QUrl>
#include <QWidget>

class QMediaPlayer;
class QAudioOutput;
class QVideoWidget;

// A video file of this machine playing with the platform's own player, with inline controls
// and a full-screen button; it starts as soon as it is made and lets go of the file when it
// goes. Several may play at once (they don't go through the inline player).
class LocalVideoView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalVideoView)
public:
    LocalVideoView(const QUrl &url, QWidget *parent = nullptr);
    ~LocalVideoView() override;

    [[nodiscard]] const QUrl &url() const { return m_url; }
    [[nodiscard]] QMediaPlayer *player() const { return m_player; }
    [[nodiscard]] QVideoWidget *video() const { return m_video; }

private:
    QUrl m_url;
    QVideoWidget *m_video;
    QMediaPlayer *m_player;
    QAudioOutput *m_audio;
};
