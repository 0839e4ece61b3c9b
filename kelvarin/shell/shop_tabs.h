#pragma once

#include "browser_view.h"
#include "shop_session.h"

#include <QList>
#include <QPointer>

class QTabWidget;

namespace kelvarin {

// The tabs of one shop among several in the window's tab strip: each caption carries the
// shop's name, in the shop's colour, so that the merchant always sees whose page it is. The
// shops' tabs stand in the order of the shops, whichever shop's page opened first.
class ShopTabs : public ShopViewHost {
public:
    // place: the shop's place among the shops, 0 for the first.
    ShopTabs(QTabWidget* tabs, const ShopSession& session, int place);

    QWidget* addPageTab(const QString& caption, bool current) override;
    void removePageTab(QWidget* tab) override;

    // Names a tab opened before the shop was known to be one of several.
    void adopt(QWidget* tab);
    bool owns(const QWidget* tab) const;
    // The tab to show for the shop: its chat tab when open, else its first.
    QWidget* mainTab() const;

    static QString captionOf(const QString& shopName, const QString& caption);

private:
    // Where a new tab of this shop goes: after every tab of this shop and of the shops before.
    int insertionIndex() const;

    QTabWidget* m_tabs;
    const ShopSession& m_session;
    int m_place;
    QList<QPointer<QWidget>> m_own;
};

} // namespace kelvarin
