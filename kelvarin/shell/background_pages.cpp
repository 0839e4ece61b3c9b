#include "background_pages.h"

#include <QEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

namespace kelvarin {

BackgroundPages::BackgroundPages(QTabWidget* tabs)
    : QObject(tabs), m_tabs(tabs), m_stack(tabs->findChild<QStackedWidget*>()) {
    if (m_stack)
        m_stack->installEventFilter(this);
}

void BackgroundPages::layOut() {
    m_queued = false;
    if (!m_stack || !m_stack->isVisible())
        return; // laid out once the window shows
    const QRect area = m_stack->contentsRect();
    for (int i = 0; i < m_stack->count(); ++i) {
        QWidget* page = m_stack->widget(i);
        if (page == m_stack->currentWidget() || !page->isHidden())
            continue;
        page->setGeometry(area);
        // Shown and hidden again at once: its layouts and views take the size now. Nothing
        // is painted in between (painting waits for the event loop), the keyboard focus
        // stays where it is.
        page->show();
        page->hide();
    }
}

bool BackgroundPages::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_stack && !m_queued &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
         event->type() == QEvent::ChildAdded)) {
        // Once the stack has settled: a new page is added before it is filled.
        m_queued = true;
        QTimer::singleShot(0, this, &BackgroundPages::layOut);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kelvarin
