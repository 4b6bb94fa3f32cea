#pragma once

#include <QWidget>

#include <functional>

class LocalLibrary;
class QLabel;
class QPushButton;
class SearchModel;
class Spinner;

// The local index's status in the filter row while a search of this machine shows: a spinner
// while it indexes, the status line, "Folders…" and, while no run goes on, "Update". It takes
// the engine chooser's place, so it shows only in such a search. Never stretched or cut.
class LocalStatusChip final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalStatusChip)
public:
    static constexpr int kSpacing = 6;

    LocalStatusChip(LocalLibrary &lib, SearchModel &model, QWidget *parent = nullptr);

    // What "Folders…" opens; the button waits, disabled, until it is given.
    void setShowFolders(std::function<void()> show);

    [[nodiscard]] Spinner *spinner() const { return m_spinner; }
    [[nodiscard]] QLabel *status() const { return m_status; }
    [[nodiscard]] QPushButton *foldersButton() const { return m_folders; }
    [[nodiscard]] QPushButton *updateButton() const { return m_update; }

private:
    void follow();

    LocalLibrary &m_lib;
    SearchModel &m_model;
    std::function<void()> m_showFolders;
    Spinner *m_spinner;
    QLabel *m_status;
    QPushButton *m_folders;
    QPushButton *m_update;
};
