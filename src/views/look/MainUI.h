#pragma once

#include <QObject>

#include <optional>

// The main window's own small state, made once per window and kept while it lives. Everything
// else the window shows belongs to the search model.
class MainUI final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainUI)
public:
    explicit MainUI(QObject *parent = nullptr);

    // The thumbnail scale at the start of the running pinch on the results; none between pinches.
    std::optional<double> pinchFrom;

    // A drag with something the window takes is over it; the drop outline shows.
    [[nodiscard]] bool dropping() const { return m_dropping; }
    void setDropping(bool dropping);
    // The search-by-picture panel is open.
    [[nodiscard]] bool showUpload() const { return m_showUpload; }
    void setShowUpload(bool shown);

signals:
    void droppingChanged();
    void showUploadChanged();
    // The search-by-picture panel's "Choose a File…": the application shows its open panel.
    void pictureFileWanted();

private:
    bool m_dropping = false;
    bool m_showUpload = false;
};
