// A status-bar field for a text that changes with every frame (a counter, a
// frame number, a rate, the probed pixel). QLabel::setText asks the parent's
// layout to run again even when the size does not change, and in a picture
// window that lays out and repaints the status bar, the window and its
// sub-window for each frame. This field holds its label outside any layout
// and offers the layout the size of the widest text it has shown (it grows,
// with one layout, when a text is wider, and shrinks only with a new font), so
// a new text repaints the label alone; the label fills its own background, so
// nothing behind it is painted either. A squeezed status bar squeezes the
// field, and the label's text is cut as a plain label's would be. A text that
// differs from one measured before only in digits, in a font whose digits are
// equally wide, is not measured again.
#ifndef VORNGUI_PICTURE_STEADYSTATUSLABEL_H
#define VORNGUI_PICTURE_STEADYSTATUSLABEL_H

#include <QSet>
#include <QSize>
#include <QString>
#include <QWidget>

class QEvent;
class QLabel;
class QObject;
class QResizeEvent;

class SteadyStatusLabel : public QWidget {
    Q_OBJECT

public:
    explicit SteadyStatusLabel(const QString& text, QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }
    // Sets the text when it differs, then grows the field if it got wider.
    void showText(const QString& text);

    QSize sizeHint() const override { return m_hint; }
    QSize minimumSizeHint() const override { return m_hint; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Takes the label's size hint; `anew` forgets the widest width so far
    // (a new font measures differently).
    void fit(bool anew);

    static constexpr int kKeptShapes = 32;
    QLabel* m_label;
    QSize m_hint;
    // Shapes (the texts with every digit as '0') known to fit the width,
    // kept while the font's digits are all equally wide.
    QSet<QString> m_fittingShapes;
    bool m_equalDigits = false;
};

#endif
