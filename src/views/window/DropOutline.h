#pragma once

#include <QWidget>

// The outline drawn over the whole window while something it takes is dragged over it. It
// lets every click through.
class DropOutline final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DropOutline)
public:
    static constexpr int kInset = 4;
    static constexpr int kWidth = 4;
    static constexpr int kRadius = 12;

    explicit DropOutline(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
