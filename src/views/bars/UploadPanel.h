#pragma once

#include <QFrame>

class MainUI;
class QLabel;
class QPushButton;
class SearchModel;
class UploadUI;

// The small panel under the search field's camera button: what the clipboard holds that can
// be searched by picture, "Search with It" (also Return) and "Choose a File…". It reads the
// clipboard once, when it opens, and closes before either button acts. It lives while the
// window's showUpload flag is on; closing it any way turns the flag off.
class UploadPanel final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadPanel)
public:
    // The most room the preview and the texts take.
    static constexpr int kMaxWidth = 280;
    static constexpr int kMaxPreviewHeight = 200;

    UploadPanel(SearchModel &model, MainUI &ui, QWidget *parent = nullptr);
    ~UploadPanel() override;

    // Shows the panel with its top edge centred under `anchor`, reading the clipboard now.
    void popUp(QWidget *anchor);

    [[nodiscard]] UploadUI &state() const { return *m_state; }
    [[nodiscard]] QPushButton *searchButton() const { return m_search; }
    [[nodiscard]] QPushButton *chooseButton() const { return m_choose; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void show(const UploadUI &state);
    void searchWithIt();
    void chooseFile();

    SearchModel &m_model;
    MainUI &m_ui;
    UploadUI *m_state;
    QLabel *m_preview;
    QLabel *m_what;
    QLabel *m_hint;
    QPushButton *m_search;
    QPushButton *m_choose;
};
