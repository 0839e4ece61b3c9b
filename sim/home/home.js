// Back office home page of the simulated marketplace. Logged out it shows a login form;
// logged in (remembered in localStorage) it shows the header with the "login-header-logo"
// that the assistant's login check looks for.
//   ?loggedin=1   log in at once        ?logout=1   log out
//   ?demo=1       log in by itself after a short delay (also when the site is set to)
"use strict";

(function () {
    var LOGIN_KEY = "kelvarinSim.login";
    var DEMO_DELAY_MS = 2000;

    function readConfig() {
        try {
            var request = new XMLHttpRequest();
            request.open("GET", "/sim/config.json", false);
            request.send();
            return request.status === 200 ? JSON.parse(request.responseText) : {};
        } catch (err) {
            return {};
        }
    }

    function el(tag, className, text) {
        var node = document.createElement(tag);
        if (className)
            node.className = className;
        if (text !== undefined)
            node.textContent = text;
        return node;
    }

    // Logging in ends with a page load, as on the real site: the login check runs after
    // every load of the page.
    function logIn(account) {
        localStorage.setItem(LOGIN_KEY, account || "demo-shop");
        location.replace(location.pathname);
    }

    function loginForm(page, autoDelayMs) {
        var box = el("form", "login-box");
        box.appendChild(el("div", "login-title", "商家登录"));
        var user = el("input", "login-input");
        user.name = "account";
        user.placeholder = "账号";
        var pass = el("input", "login-input");
        pass.type = "password";
        pass.placeholder = "密码";
        var button = el("button", "login-button", "登录");
        button.type = "submit";
        box.appendChild(user);
        box.appendChild(pass);
        box.appendChild(button);
        var note = el("div", "login-note", "演示站点：任意账号密码即可登录");
        box.appendChild(note);
        box.addEventListener("submit", function (event) {
            event.preventDefault();
            logIn(user.value.trim());
        });
        page.appendChild(el("div", "login-brand", "模拟商家后台"));
        page.appendChild(box);
        if (autoDelayMs >= 0) {
            note.textContent = "演示模式：" + Math.round(autoDelayMs / 1000) + " 秒后自动登录…";
            user.value = "demo-shop";
            pass.value = "********";
            setTimeout(function () { logIn("demo-shop"); }, autoDelayMs);
        }
    }

    function dashboard(page, account) {
        var header = el("header", "top-bar");
        var logo = el("div", "login-header-logo");
        logo.appendChild(el("span", "logo-mark"));
        logo.appendChild(el("span", "logo-text", "模拟商家后台"));
        header.appendChild(logo);
        var who = el("div", "account", "店铺：" + account + " ");
        var out = el("a", "logout", "退出");
        out.href = "?logout=1";
        who.appendChild(out);
        header.appendChild(who);
        page.appendChild(header);

        var cards = el("div", "cards");
        [["今日订单", "128"], ["待发货", "36"], ["今日访客", "2,046"], ["待回复消息", "—"]]
            .forEach(function (item) {
                var card = el("div", "card");
                card.appendChild(el("div", "card-title", item[0]));
                card.appendChild(el("div", "card-value", item[1]));
                cards.appendChild(card);
            });
        page.appendChild(cards);
        var link = el("a", "chat-link", "进入客服工作台");
        link.href = "/chat-merchant/";
        page.appendChild(link);
    }

    var params = new URLSearchParams(location.search);
    if (params.has("logout"))
        localStorage.removeItem(LOGIN_KEY);
    if (params.get("loggedin") === "1")
        localStorage.setItem(LOGIN_KEY, localStorage.getItem(LOGIN_KEY) || "demo-shop");

    var page = document.getElementById("page");
    var account = localStorage.getItem(LOGIN_KEY);
    if (account) {
        dashboard(page, account);
    } else {
        var delay = readConfig().autoLoginDelayMs;
        if (params.has("demo"))
            delay = DEMO_DELAY_MS;
        loginForm(page, typeof delay === "number" ? delay : -1);
    }
})();
