#pragma once

#include <QProxyStyle>

// The desktop's own style, with the few standard icons the first window needs drawn here, and
// menus that scroll when they are taller than the screen instead of spreading into columns.
// Qt's own copies of them are pictures in its resources, and the first picture read asks every
// picture plugin whether it reads the format, which loads them all: the menu bar alone, as it is
// made, would wait for a dozen libraries to load.
class AppStyle final : public QProxyStyle
{
    Q_OBJECT

public:
    AppStyle();

    [[nodiscard]] int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                                QStyleHintReturn *returnData = nullptr) const override;
    [[nodiscard]] QIcon standardIcon(StandardPixmap icon, const QStyleOption *option = nullptr,
                                     const QWidget *widget = nullptr) const override;
};
