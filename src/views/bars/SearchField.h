#pragma once

#include "views/look/Brand.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

// The capsule of the top bar's search: a magnifying glass, the query picture while a search
// by picture is shown, the text field, a clear button while there is text, and the camera
// button. It only draws and forwards; the top bar binds it to the search model.
class SearchField final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchField)
public:
    static constexpr int kPhotoSide = 26;
    // What the words keep of the field when the bar has no more room to give it.
    static constexpr int kLeastText = 64;

    explicit SearchField(QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *edit() const { return m_edit; }
    [[nodiscard]] QLabel *photo() const { return m_photo; }
    [[nodiscard]] QToolButton *clearButton() const { return m_clear; }
    [[nodiscard]] QToolButton *cameraButton() const { return m_camera; }

    // Shows the picture in the field, or hides the thumbnail for a null image.
    void setPhoto(const QImage &picture);

    // The symbols the field draws: the glass, the clear button's and the camera's.
    [[nodiscard]] static QList<Brand::Symbol> symbolsShown();

    // As high with the query picture as without it, and never narrower than all its parts
    // with a little of the words, whichever of them show.
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] int rowHeight() const;

    QLineEdit *m_edit;
    QLabel *m_photo;
    QToolButton *m_clear;
    QToolButton *m_camera;
};
