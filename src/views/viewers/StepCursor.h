#pragma once

#include <QPointer>

class Hit;
class SearchModel;

// Where a viewer's previous and next go on from. It is the result the viewer shows, but for a
// step onto a file of this computer that went: the viewer goes on showing what it showed, the
// notice names the file, and the next press goes on past it, in either direction, from its
// place. So a file that went is named once on the way and never holds the viewer still.
class StepCursor final
{
public:
    explicit StepCursor(SearchModel &model);

    // The viewer shows another result: the steps go on from it.
    void reset();
    // The place the steps go on from while the viewer shows `shown`: the result a step last
    // reached while it is still among the shown results, else `shown`.
    [[nodiscard]] const Hit *from(const Hit *shown) const;
    // The result `by` places on, which the grid's selection follows, when the viewer is to show
    // it. None at either end, when it is `shown` itself (a step back from a file that went), and
    // when its file went, which the notice then names.
    Hit *step(const Hit *shown, int by);

private:
    SearchModel &m_model;
    QPointer<Hit> m_at;
};
