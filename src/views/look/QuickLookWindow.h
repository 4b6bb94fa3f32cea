#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class ElidedLabel;
class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QPlainTextEdit;
class SymbolButton;
class QStackedWidget;
class QVideoWidget;
class QuickLookGallery;

// The preview window of local files: a picture fitted to the window, a video that plays,
// the start of a text file, or the file's icon and name for anything else. It asks its
// gallery for the files; the left and right arrows page, Escape and Space close.
class QuickLookWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickLookWindow)

public:
    // What the window shows for the current file.
    enum class Shown { nothing, picture, video, text, file };

    static constexpr const char *kFrameName = "MirvoImagesPreview";

    explicit QuickLookWindow(QWidget *parent = nullptr);
    ~QuickLookWindow() override;

    void setDataSource(QuickLookGallery *gallery);
    // Reads the number of files again; the current index is kept inside the new count.
    void reloadData();
    void setCurrentIndex(int index);
    [[nodiscard]] int currentIndex() const { return m_index; }
    [[nodiscard]] int count() const { return m_count; }
    [[nodiscard]] QUrl currentUrl() const { return m_url; }
    [[nodiscard]] Shown shown() const { return m_shown; }
    // The decoded picture on show; null until it is read.
    [[nodiscard]] const QImage &picture() const { return m_picture; }

    void next();
    void previous();

signals:
    void currentChanged(int index);
    // A picture finished reading (or failed to).
    void pictureShown();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class Stage;

    // Stops a video and drops the picture shown, with any read of one still under way.
    void dropShown();
    void showCurrent();
    void showPicture(const QString &path);
    void showVideo(const QUrl &url);
    void showText(const QString &path);
    void showFile(const QString &path);
    void stopVideo();
    static QCoro::Task<> readPicture(QPointer<QuickLookWindow> self, QString path, QSize limit, quint64 generation);

    QPointer<QuickLookGallery> m_gallery;
    int m_count = 0;
    int m_index = -1;
    QUrl m_url;
    Shown m_shown = Shown::nothing;
    QImage m_picture;
    quint64 m_generation = 0;

    QStackedWidget *m_stack = nullptr;
    Stage *m_stage = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QVideoWidget *m_video = nullptr;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    ElidedLabel *m_name = nullptr;
    QLabel *m_counter = nullptr;
    SymbolButton *m_previous = nullptr;
    SymbolButton *m_next = nullptr;
};
