#pragma once

// A main window presenting a shop session that works in a throw-away folder, on the
// simulated back office.

#include "browser_profile.h"
#include "main_window.h"
#include "message_box.h"
#include "rule_store.h"
#include "shop_session.h"
#include "work_folder.h"
#include "sim_site.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace kelvarin::test {

// One browser environment for the whole test program (one profile per process).
inline BrowserProfile& sharedBrowser() {
    static QTemporaryDir storage;
    static BrowserProfile* app = [] {
        auto* a = new BrowserProfile(storage.path() + "/LocalStorage");
        sim::install(a->profile());
        return a;
    }();
    return *app;
}

struct ShellFixture {
    QTemporaryDir dir;
    std::unique_ptr<RuleStore> data;
    std::unique_ptr<ShopSession> session;
    std::unique_ptr<MainWindow> window;

    // prepare fills the folder before the session is made from it.
    explicit ShellFixture(std::function<void(const QDir&)> prepare = {},
                          BuildSettings build = {sim::siteOrigin(), "www.kelvarin.example",
                                                 "http://127.0.0.1:9/"}) {
        if (prepare)
            prepare(QDir(dir.path()));
        const WorkFolder folder(dir.path());
        data = std::make_unique<RuleStore>(folder.dataDb());
        data->open(nullptr);
        session = std::make_unique<ShopSession>(folder, *data, &sharedBrowser(), build);
        window = std::make_unique<MainWindow>(*session);
    }
    ~ShellFixture() {
        MessageBox::setAutoAnswer(true);
        window.reset();
        session.reset();
        data.reset();
    }
};

} // namespace kelvarin::test
