#include "shop_tabs.h"

#include <QColor>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVariant>

namespace kelvarin {

namespace {

// The place of the shop a tab belongs to, kept on the tab's page.
const char* const kShopPlace = "kelvarinShopPlace";

} // namespace

ShopTabs::ShopTabs(QTabWidget* tabs, const ShopSession& session, int place)
    : m_tabs(tabs), m_session(session), m_place(place) {}

QString ShopTabs::captionOf(const QString& shopName, const QString& caption) {
    return QStringLiteral("【%1】%2").arg(shopName, caption);
}

QWidget* ShopTabs::addPageTab(const QString& caption, bool current) {
    auto* tab = new QWidget;
    tab->setProperty(kShopPlace, m_place);
    const int index =
        m_tabs->insertTab(insertionIndex(), tab, captionOf(m_session.shopName(), caption));
    m_tabs->tabBar()->setTabTextColor(index, QColor(m_session.shopColor()));
    m_own.append(tab);
    // A hidden shop's new page never pulls the merchant away from the shop they look at.
    if (current && (m_tabs->count() == 1 || owns(m_tabs->currentWidget())))
        m_tabs->setCurrentWidget(tab);
    return tab;
}

void ShopTabs::adopt(QWidget* tab) {
    const int index = m_tabs->indexOf(tab);
    if (index < 0 || owns(tab))
        return;
    tab->setProperty(kShopPlace, m_place);
    m_tabs->setTabText(index, captionOf(m_session.shopName(), m_tabs->tabText(index)));
    m_tabs->tabBar()->setTabTextColor(index, QColor(m_session.shopColor()));
    m_own.append(tab);
}

void ShopTabs::removePageTab(QWidget* tab) {
    // The page in it may still be inside its own event: remove it once that has returned.
    QPointer<QWidget> page = tab;
    QTimer::singleShot(0, m_tabs, [this, page] {
        // If the page was destroyed in the meantime, page is null and this clears the null
        // entries.
        m_own.removeAll(page);
        if (!page)
            return;
        // removeTab only takes the page off the strip; the widget still has to be deleted.
        m_tabs->removeTab(m_tabs->indexOf(page));
        page->deleteLater();
    });
}

int ShopTabs::insertionIndex() const {
    for (int i = 0; i < m_tabs->count(); ++i) {
        const QVariant place = m_tabs->widget(i)->property(kShopPlace);
        if (place.isValid() && place.toInt() > m_place)
            return i;
    }
    return m_tabs->count();
}

bool ShopTabs::owns(const QWidget* tab) const {
    for (const QPointer<QWidget>& own : m_own) {
        // Without the test of tab, a null argument would match the entry of a destroyed page.
        if (tab && own == tab)
            return true;
    }
    return false;
}

QWidget* ShopTabs::mainTab() const {
    if (QWidget* chat = m_session.chatTab())
        return chat;
    for (const QPointer<QWidget>& own : m_own) {
        if (own && m_tabs->indexOf(own) >= 0)
            return own;
    }
    return nullptr;
}

} // namespace kelvarin
