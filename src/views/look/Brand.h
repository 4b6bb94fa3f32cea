#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QUrl>

class QMenu;
class QWidget;

// The look of the application: its five colours, its fonts, the palette and style sheet the
// windows are drawn with, and the small symbols of the buttons. Every window and dialog wears
// the look made of the five colours: the dark one, or the light one where it was chosen.
class Brand final
{
public:
    Brand() = delete;

    // The accent: a lit chip's fill and outline, buttons that matter, selection.
    [[nodiscard]] static QColor red() { return {255, 59, 71}; }
    // The darkest ground: the tab row's ground, the selected tab's text; text on light grounds.
    [[nodiscard]] static QColor ink() { return {17, 18, 22}; }
    // Panel grounds; an unlit chip's fill.
    [[nodiscard]] static QColor surface() { return {28, 30, 36}; }
    // Raised surfaces, and what the pointer is over.
    [[nodiscard]] static QColor raised() { return {36, 38, 45}; }
    // Hairlines and outlines; an unlit chip's and the tab row's outline.
    [[nodiscard]] static QColor line() { return {46, 49, 57}; }
    // Ink, faded: secondary marks drawn over light pictures.
    [[nodiscard]] static QColor secondary() { return {110, 110, 118}; }

    // The dark look: the main window and everything inside it.
    struct Dark {
        [[nodiscard]] static QColor ink() { return Brand::ink(); }
        [[nodiscard]] static QColor surface() { return Brand::surface(); }
        [[nodiscard]] static QColor raised() { return Brand::raised(); }
        [[nodiscard]] static QColor line() { return Brand::line(); }
        // Text on these grounds.
        [[nodiscard]] static QColor text() { return {236, 237, 241}; }
        // Minor text and symbols.
        [[nodiscard]] static QColor secondary() { return {146, 150, 162}; }
        // The signed-in dot.
        [[nodiscard]] static QColor green() { return {48, 209, 88}; }
        // Waiting sites and other warnings.
        [[nodiscard]] static QColor orange() { return {255, 159, 10}; }
        // Marks drawn straight on the grounds, often faded: titles, symbols, a lit tab.
        [[nodiscard]] static QColor mark() { return Qt::white; }
    };
    // The light look, the same roles on paper-white grounds; the accent stays the brand's red.
    struct Light {
        [[nodiscard]] static QColor ink() { return {242, 242, 245}; }
        [[nodiscard]] static QColor surface() { return {255, 255, 255}; }
        [[nodiscard]] static QColor raised() { return {231, 232, 237}; }
        [[nodiscard]] static QColor line() { return {211, 213, 220}; }
        [[nodiscard]] static QColor text() { return Brand::ink(); }
        [[nodiscard]] static QColor secondary() { return {96, 100, 112}; }
        [[nodiscard]] static QColor green() { return {28, 150, 60}; }
        [[nodiscard]] static QColor orange() { return {201, 110, 0}; }
        [[nodiscard]] static QColor mark() { return Brand::ink(); }
    };

    // Which of the two looks the windows wear. The application wears the dark one; the modes
    // that draw windows into pictures may ask for the light one.
    enum class Scheme { dark, light };
    // Chosen once, in main, before any thread or window starts; read ever after.
    static void setScheme(Scheme scheme);
    [[nodiscard]] static Scheme scheme();
    // The colours of the chosen look, by the same roles as Dark and Light.
    struct Look {
        [[nodiscard]] static QColor ink();
        [[nodiscard]] static QColor surface();
        [[nodiscard]] static QColor raised();
        [[nodiscard]] static QColor line();
        [[nodiscard]] static QColor text();
        [[nodiscard]] static QColor secondary();
        [[nodiscard]] static QColor green();
        [[nodiscard]] static QColor orange();
        [[nodiscard]] static QColor mark();
    };

    // The names the views know the application's face by: its family, and its semibold face.
    static constexpr const char *kFontFamily = "Montserrat-Arabic";
    static constexpr const char *kSemiBoldFace = "Montserrat-Arabic-SemiBold";
    // The family of the faces that ship with the program, which answers to those names. It
    // has no Arabic letters: Arabic text is drawn in a face of the system's.
    static constexpr const char *kShippedFamily = "Montserrat";
    // Faces that stand in, in order, where the shipped ones are missing (a build whose install
    // step didn't fetch them).
    static constexpr const char *kFallbackFamilies[] = {"Noto Sans", "DejaVu Sans"};
    // The application's own face at a size in pixels; another face stands in where it is missing.
    [[nodiscard]] static QFont font(int pixels, QFont::Weight weight = QFont::Normal);
    // Adds the OpenType faces shipped with the program (the "fonts" folder of fontFolders())
    // to this process, and names them as nameFaces() does. A second call registers nothing
    // more and reports nothing.
    static void registerFonts();
    // Adds every file of `folder` whose extension is "otf" in any case; a folder that can't be
    // listed adds nothing. The number of faces' files added.
    static int registerFonts(const QString &folder);
    // Where the program's own fonts lie: share/mirvo-media/fonts beside an installed program,
    // a "fonts" folder next to it, and third_party/fonts of the source tree a build folder
    // sits in, where the install step puts them.
    [[nodiscard]] static QStringList fontFolders();
    // Makes the views' names of the face find the shipped family: a font asked for by
    // kFontFamily is drawn in it at the weight asked, and one asked for by kSemiBoldFace in its
    // semibold face. Qt reads these names unguarded while it resolves a font, on any thread:
    // the first call must come before any other thread draws or measures text. Later calls
    // change nothing.
    static void nameFaces();

    // The palette of the chosen look.
    [[nodiscard]] static QPalette palette();
    // Menus, tool tips, scroll bars, sliders and text buttons of the chosen look.
    [[nodiscard]] static QString styleSheet();
    // Puts a window or dialog in the chosen look: its palette, for what the style draws, and
    // its style sheet. Every window of the application wears it.
    static void dress(QWidget *window);
    // Rounded menus: the frame is drawn by the style sheet over a see-through window.
    static void dressMenu(QMenu *menu);

    // The host a site's small icon is asked for: the address's host (the text itself when it
    // is no address with a host), without one leading www, m, accounts, identity, passport or
    // login label.
    [[nodiscard]] static QString siteHost(const QString &text);
    // Where the public favicon service answers a host's small icon.
    [[nodiscard]] static QUrl faviconAddress(const QString &host);
    // A site's small icon, `size` pixels on a side: a white rounded square with the icon over
    // it once it has arrived, and nothing over it before or when it can't be had.
    [[nodiscard]] static QWidget *siteIcon(const QString &text, int size, QWidget *parent = nullptr);

    // One of the symbols under :/brand/icons (by file name without ".svg") drawn in a colour,
    // `pixels` on a side at the given device pixel ratio. Null for an unknown name. Each is
    // drawn once and kept; call on the main thread.
    [[nodiscard]] static QPixmap symbol(const QString &name, const QColor &color, int pixels, qreal ratio = 1.0);
    // A symbol as `symbol` asks for it.
    struct Symbol
    {
        QString name;
        QColor color;
        int pixels = 0;
    };
    // The same, for a symbol named as above.
    [[nodiscard]] static QPixmap symbol(const Symbol &symbol, qreal ratio);
    // Draws these symbols on the calling thread, any thread, for `symbol` to find them drawn:
    // the first window's symbols are drawn on another thread while the window is made.
    static void drawAhead(const QList<Symbol> &symbols, qreal ratio);
};
