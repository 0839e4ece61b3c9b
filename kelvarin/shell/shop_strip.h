#pragma once

#include "marketplace_logins.h"
#include "run_state.h"

#include <QWidget>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QTabWidget;

namespace kelvarin {

class ShopSession;
class ShopTabs;

// The shops of a window that answers for several: one light per shop with its name in the
// status bar (a click shows that shop), "全部暂停 / 全部恢复" for all of them, and the tabs of
// each shop. The shown shop is the one whose tab is current.
class ShopStrip : public QWidget {
    Q_OBJECT
public:
    ShopStrip(QTabWidget* tabs, ShopSession& first, QWidget* parent = nullptr);
    ~ShopStrip() override;

    // Another shop; the host its pages open in.
    ShopTabs* addShop(ShopSession& session);
    ShopTabs* tabsOf(const ShopSession& session) const;
    const std::vector<ShopSession*>& shops() const { return m_shops; }
    // The shop of the current tab (the first shop when the tab is no shop's).
    ShopSession* shownShop() const;
    void showShop(const ShopSession& session);

    void pauseAll(bool paused);
    // Every shop and its state, one line each (the tray's tool tip).
    QString summary() const;
    QPushButton* lightOf(const ShopSession& session) const;

signals:
    void shownShopChanged(kelvarin::ShopSession* session);
    // A shop's state changed (the tray's tool tip follows).
    void summaryChanged(const QString& summary);

private:
    void addLight(ShopSession& session);
    void showState(ShopSession& session, RunState state);
    // A shop's workbench names another marketplace shop: shops now logged in to the same
    // one as an earlier shop are held, those that no longer are released.
    void onMarketplaceShop(ShopSession& session);
    ShopSession* shopByKey(const QString& key) const;
    static QString keyOf(const ShopSession& session);

    QTabWidget* m_tabs;
    std::vector<ShopSession*> m_shops;
    std::vector<std::unique_ptr<ShopTabs>> m_tabsOf;
    std::vector<QPushButton*> m_lights;
    QPushButton* m_pauseAll;
    QPushButton* m_resumeAll;
    ShopSession* m_shown = nullptr;
    MarketplaceLogins m_logins;
};

} // namespace kelvarin
