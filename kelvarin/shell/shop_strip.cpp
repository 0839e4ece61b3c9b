#include "shop_strip.h"

#include "browser_view.h"
#include "shop_session.h"
#include "shop_tabs.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedLayout>
#include <QTabWidget>

namespace kelvarin {

ShopStrip::ShopStrip(QTabWidget* tabs, ShopSession& first, QWidget* parent)
    : QWidget(parent), m_tabs(tabs), m_pauseAll(new QPushButton(QStringLiteral("全部暂停"))),
      m_resumeAll(new QPushButton(QStringLiteral("全部恢复"))) {
    setObjectName(QStringLiteral("shopStrip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(4);
    m_pauseAll->setObjectName(QStringLiteral("pauseAllButton"));
    m_resumeAll->setObjectName(QStringLiteral("resumeAllButton"));
    m_pauseAll->setToolTip(QStringLiteral("暂停所有店铺的自动回复"));
    m_resumeAll->setToolTip(QStringLiteral("恢复所有店铺的自动回复"));
    connect(m_pauseAll, &QPushButton::clicked, this, [this] { pauseAll(true); });
    connect(m_resumeAll, &QPushButton::clicked, this, [this] { pauseAll(false); });
    row->addStretch(1);
    row->addWidget(m_pauseAll);
    row->addWidget(m_resumeAll);

    // Every shop's pages stay visible to the browser engine, the shown one merely on top: a
    // hidden page would keep its first small size (its rows "outside the page") and get its
    // timers slowed to once a second, so the shops not shown would answer late or not at all.
    if (auto* stack = tabs->findChild<QStackedLayout*>())
        stack->setStackingMode(QStackedLayout::StackAll);

    // The first shop's tabs are open already: they take its name now.
    m_shops.push_back(&first);
    m_tabsOf.push_back(std::make_unique<ShopTabs>(tabs, first, 0));
    for (int i = 0; i < tabs->count(); ++i)
        m_tabsOf.back()->adopt(tabs->widget(i));
    addLight(first);
    m_shown = &first;
    connect(tabs, &QTabWidget::currentChanged, this, [this] {
        ShopSession* shown = shownShop();
        if (shown == m_shown)
            return;
        m_shown = shown;
        for (size_t i = 0; i < m_shops.size(); ++i)
            m_lights[i]->setChecked(m_shops[i] == shown);
        emit shownShopChanged(shown);
    });
}

// Defined here because ShopTabs is only forward-declared in the header, and unique_ptr needs the
// complete type to destroy it.
ShopStrip::~ShopStrip() = default;

ShopTabs* ShopStrip::addShop(ShopSession& session) {
    m_shops.push_back(&session);
    m_tabsOf.push_back(std::make_unique<ShopTabs>(m_tabs, session, int(m_tabsOf.size())));
    addLight(session);
    return m_tabsOf.back().get();
}

void ShopStrip::addLight(ShopSession& session) {
    auto* light = new QPushButton(this);
    light->setObjectName(QStringLiteral("shopLight_") + session.shopId());
    light->setCheckable(true);
    // True only for the constructor's shop: the session is already in m_shops here, so the size is
    // 1 for the first and at least 2 for one from addShop.
    light->setChecked(m_shops.size() == 1);
    light->setFlat(true);
    light->setCursor(Qt::PointingHandCursor);
    // Before the stretch: lights on the left, the buttons for all shops on the right.
    static_cast<QHBoxLayout*>(layout())->insertWidget(int(m_lights.size()), light);
    m_lights.push_back(light);
    // The captured reference and the pointer in m_shops are used for as long as the light can be
    // clicked, so the session must outlive the strip.
    connect(light, &QPushButton::clicked, this, [this, &session] { showShop(session); });
    connect(&session, &ShopSession::runStateChanged, this,
            [this, &session](RunState state) { showState(session, state); });
    // The holds are settled first, then the light is redrawn from the run state the session has
    // after that.
    connect(&session, &ShopSession::marketplaceShopChanged, this, [this, &session] {
        onMarketplaceShop(session);
        showState(session, session.runState());
    });
    showState(session, session.runState());
}

void ShopStrip::showState(ShopSession& session, RunState state) {
    QPushButton* light = lightOf(session);
    if (!light)
        return;
    const RunStateLook& look = lookOf(state);
    // The shop's colour names it, with the marketplace shop it is logged in to; the dot
    // before it is the state light.
    const QString name =
        session.marketplaceShop().isEmpty()
            ? session.shopName()
            : QStringLiteral("%1（%2）").arg(session.shopName(), session.marketplaceShop());
    // Both values go into one arg call, which fills the places in a single pass: a shop name that
    // contains "%2" is not taken for a place itself.
    light->setText(QStringLiteral("● %1 %2").arg(name, QString::fromUtf16(look.label)));
    light->setStyleSheet(
        QStringLiteral("QPushButton { color:%1; font-weight:bold; border:1px solid %2;"
                       " border-radius:3px; padding:1px 6px; }"
                       " QPushButton:checked { background:#eef3fb; }")
            .arg(QLatin1String(look.color), session.shopColor()));
    light->setToolTip(
        QStringLiteral("%1：%2（点击显示这家店铺）").arg(name, QString::fromUtf16(look.label)));
    emit summaryChanged(summary());
}

// A heldBy key that matches no shop leaves holder null, and the held shop then gets an empty name
// instead of a holder's.
void ShopStrip::onMarketplaceShop(ShopSession& session) {
    for (const LoginHold& hold : m_logins.read(keyOf(session), session.marketplaceShop())) {
        ShopSession* held = shopByKey(hold.shop);
        ShopSession* holder = shopByKey(hold.heldBy);
        if (held)
            held->setHeldBy(holder ? holder->shopName() : QString());
    }
}

// The session's address serves as its key: distinct even for shops of the same name, but good only
// while the session lives, so it must not be saved.
QString ShopStrip::keyOf(const ShopSession& session) {
    return QString::number(quintptr(&session));
}

ShopSession* ShopStrip::shopByKey(const QString& key) const {
    for (ShopSession* shop : m_shops)
        if (keyOf(*shop) == key)
            return shop;
    return nullptr;
}

// The second bound covers a shop that is listed but has no light yet; it gets null.
QPushButton* ShopStrip::lightOf(const ShopSession& session) const {
    for (size_t i = 0; i < m_shops.size() && i < m_lights.size(); ++i) {
        if (m_shops[i] == &session)
            return m_lights[i];
    }
    return nullptr;
}

ShopTabs* ShopStrip::tabsOf(const ShopSession& session) const {
    for (size_t i = 0; i < m_shops.size(); ++i) {
        if (m_shops[i] == &session)
            return m_tabsOf[i].get();
    }
    return nullptr;
}

// front() is valid because the constructor puts the first shop in before anything can ask.
ShopSession* ShopStrip::shownShop() const {
    QWidget* current = m_tabs->currentWidget();
    for (size_t i = 0; i < m_shops.size(); ++i) {
        if (m_tabsOf[i]->owns(current))
            return m_shops[i];
    }
    return m_shops.front();
}

void ShopStrip::showShop(const ShopSession& session) {
    if (ShopTabs* tabs = tabsOf(session)) {
        if (QWidget* tab = tabs->mainTab())
            m_tabs->setCurrentWidget(tab);
    }
    // A click has already toggled the checkable button: the shown shop's light would go out, and
    // that of a shop without a tab would light up. Setting it from the current tab undoes both.
    if (QPushButton* light = lightOf(session))
        light->setChecked(shownShop() == &session);
}

// Only shops whose state differs are told, so pressing a button twice leaves the sessions alone
// the second time.
void ShopStrip::pauseAll(bool paused) {
    for (ShopSession* shop : m_shops) {
        if (shop->isPaused() != paused)
            shop->setPaused(paused);
    }
    emit shownShopChanged(shownShop()); // the tool bar's pause button follows
}

QString ShopStrip::summary() const {
    QStringList lines;
    for (ShopSession* shop : m_shops)
        lines << QStringLiteral("%1：%2").arg(shop->shopName(),
                                              QString::fromUtf16(lookOf(shop->runState()).label));
    return lines.join(QLatin1Char('\n'));
}

} // namespace kelvarin
