#pragma once

#include <QObject>

class QTabWidget;
class QStackedWidget;

namespace kelvarin {

// The pages of a tab widget that are not current keep the current page's size, laid out as
// if shown: a page behind the others measures and clicks its rows as the one in front does,
// while only the current page is painted. (A hidden widget gets no size until it is shown;
// a web view that never got one keeps a few pixels' width.)
class BackgroundPages : public QObject {
    Q_OBJECT
public:
    explicit BackgroundPages(QTabWidget* tabs);

    // Lays the pages behind the current one out again: a view in one of them has loaded.
    void layOut();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTabWidget* m_tabs;
    QStackedWidget* m_stack;
    bool m_queued = false;
};

} // namespace kelvarin
