#pragma once

#include "views/look/Brand.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

class LocalLibrary;
class PhotoEngine;
class QLabel;
class QPushButton;

// The pill in the top bar that opens the engines window: the download's percentage while the
// engine is fetched, and an attention dot while the engine needs the user.
class EnginesButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnginesButton)
public:
    static constexpr int kHeight = 34;

    explicit EnginesButton(PhotoEngine &engine, QWidget *parent = nullptr);

    // "⁦99%⁩" while downloading, waiting to retry or checking; none otherwise. Truncated.
    [[nodiscard]] static std::optional<QString> percent(const PhotoEngine &engine);
    [[nodiscard]] std::optional<QString> percent() const { return percent(m_engine); }

    [[nodiscard]] QSize sizeHint() const override;

    // The symbol the pill draws before its title.
    [[nodiscard]] static Brand::Symbol symbolShown();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    PhotoEngine &m_engine;
};

// The row that invites the user to download photo search by words.
class EngineHintLine final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EngineHintLine)
public:
    explicit EngineHintLine(QWidget *parent = nullptr);

    [[nodiscard]] QPushButton *button() const { return m_button; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *m_button;
};

// Holds the hint row and shows it only while the engine wants attention for a download (not
// for one that can't start), the companion application doesn't search, and the index holds
// pictures. The index's count is read whenever the slot is shown or the engine changes.
class EngineHintSlot final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EngineHintSlot)
public:
    EngineHintSlot(PhotoEngine &engine, LocalLibrary &library, QWidget *parent = nullptr);

    // Whether the rule lets the line show now.
    [[nodiscard]] static bool wanted(const PhotoEngine &engine, qint64 indexed);
    [[nodiscard]] EngineHintLine *line() const { return m_line; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void follow();

    PhotoEngine &m_engine;
    LocalLibrary &m_library;
    EngineHintLine *m_line;
};

// "Getting your photos ready for word search: 1,250 of 12,400", while the installed engine's
// CLIP pass has pictures to handle; empty otherwise.
class EnginePassLine final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnginePassLine)
public:
    explicit EnginePassLine(PhotoEngine &engine, QWidget *parent = nullptr);

    [[nodiscard]] static bool wanted(const PhotoEngine &engine);
    [[nodiscard]] QLabel *label() const { return m_label; }

private:
    void follow();

    PhotoEngine &m_engine;
    QLabel *m_label;
};

// The pass line with a spinner, on the panel ground, above the results of a local search.
class EnginePassSlot final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnginePassSlot)
public:
    explicit EnginePassSlot(PhotoEngine &engine, QWidget *parent = nullptr);

    [[nodiscard]] QWidget *row() const { return m_row; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    PhotoEngine &m_engine;
    QWidget *m_row;
};
