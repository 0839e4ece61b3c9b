#pragma once

// A main window working in a throw-away folder, on the simulated back office.

#include "browser_profile.h"
#include "main_window.h"
#include "message_box.h"
#include "rule_store.h"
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
    QString previousDir = QDir::currentPath();
    std::unique_ptr<RuleStore> data;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<MainWindow> window;

    // prepare runs in the new current directory before the window is created.
    explicit ShellFixture(std::function<void(const QDir&)> prepare = {},
                          BuildSettings build = {sim::siteOrigin(), "www.kelvarin.example",
                                                 "http://127.0.0.1:9/"}) {
        // Only for the chat dispatcher's picture folder, which still reads the current
        // directory; everything else is given the folder.
        QDir::setCurrent(dir.path());
        if (prepare)
            prepare(QDir(dir.path()));
        data = std::make_unique<RuleStore>(dir.filePath("data.db"));
        data->open(nullptr);
        const WorkFolder folder(dir.path());
        settings = std::make_unique<SettingsStore>(folder.configIni());
        window = std::make_unique<MainWindow>(folder, *data, *settings, &sharedBrowser(), build);
    }
    ~ShellFixture() {
        MessageBox::setAutoAnswer(true);
        window.reset();
        settings.reset();
        data.reset();
        QDir::setCurrent(previousDir);
    }
};

} // namespace kelvarin::test
