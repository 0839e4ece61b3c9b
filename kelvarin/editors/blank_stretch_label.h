#pragma once

#include <QLabel>

namespace kelvarin {

// A one-line label whose text holds a run of blanks in which an input box stands, so that
// the label reads as a sentence around the box. The text stays exactly as given; where the
// face in use has narrower blanks than the form was laid out for, the part after the blanks
// is drawn further right so that the box never covers it.
class BlankStretchLabel : public QLabel {
    Q_OBJECT
public:
    BlankStretchLabel(const QString& text, QWidget* parent);

    // The box's horizontal extent in the parent's coordinates.
    void keepBlankAcross(int boxLeft, int boxRight);

    // Where the blank stretch begins and ends as drawn, in the parent's coordinates.
    int blankLeft() const;
    int blankRight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString head() const; // the text before the blanks
    QString tail() const; // the text after them
    int tailX() const;    // where the tail is drawn, in the label

    int m_blankStart = -1;
    int m_blankEnd = -1;
    int m_boxRight = 0; // in the parent's coordinates
};

} // namespace kelvarin
