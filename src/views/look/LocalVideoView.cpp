/*
 * Plays one video with controls under the picture, wired together by signals. The player is the
 * single source of truth: the button and slider ask it to play, pause or seek, and their own look
 * changes only when it reports back. Outputs are attached before the source is set and playback
 * begins, all within the constructor.
 */
#include "views/look/LocalVideoView.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoWidget>

LocalVideoView::LocalVideoView(const QUrl &url, QWidget *parent)
    : QWidget(parent)
    , m_url(url)
    , m_video(new QVideoWidget(this))
    , m_player(new QMediaPlayer(this))
    , m_audio(new QAudioOutput(this))
{
    // The whole picture fits, letterboxed.
    m_video->setAspectRatioMode(Qt::KeepAspectRatio);

    // Inline controls: play or pause, where it is, and full screen.
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 2, 6, 2);
    auto *toggle = new QToolButton(bar);
    toggle->setAutoRaise(true);
    auto *where = new QSlider(Qt::Horizontal, bar);
    auto *full = new QToolButton(bar);
    full->setAutoRaise(true);
    full->setText(QStringLiteral("⤢"));
    full->setToolTip(QStringLiteral("Full Screen"));
    row->addWidget(toggle);
    row->addWidget(where, 1);
    row->addWidget(full);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_video, 1);
    column->addWidget(bar);

    // Signals tell of changes only, so this is also called once by hand below to give the button
    // its first face.
    const auto showState = [this, toggle] {
        const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
        toggle->setText(playing ? QStringLiteral("❚❚") : QStringLiteral("▶"));
        toggle->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    };
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, showState);
    connect(toggle, &QToolButton::clicked, this, [this] {
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            m_player->pause();
        else
            m_player->play();
    });
    // The slider counts in milliseconds; an int holds nearly 25 days of them.
    connect(m_player, &QMediaPlayer::durationChanged, where, [where](qint64 ms) { where->setRange(0, int(ms)); });
    // While the handle is held, playback must not pull it from under the user.
    connect(m_player, &QMediaPlayer::positionChanged, where, [where](qint64 ms) {
        if (!where->isSliderDown())
            where->setValue(int(ms));
    });
    // sliderMoved comes from the user's drag and not from setValue, so playback's own progress
    // never turns into a seek.
    connect(where, &QSlider::sliderMoved, m_player, [this](int ms) { m_player->setPosition(ms); });
    connect(full, &QToolButton::clicked, this, [this] { m_video->setFullScreen(!m_video->isFullScreen()); });
    showState();

    m_player->setAudioOutput(m_audio);
    m_player->setVideoOutput(m_video);
    m_player->setSource(url);
    m_player->play();
}

LocalVideoView::~LocalVideoView()
{
    // The file is let go at once, not when the player object is collected.
    m_player->pause();
    m_player->setSource(QUrl());
}
