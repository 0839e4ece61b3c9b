// Page incidents of both layouts: notices, message boxes, adverts, overlays that cover the
// page, the material panel, and the log-out that leaves the workbench.
"use strict";

var Sim = window.Sim || (window.Sim = {});

(function () {
    var el = Sim.el;
    var append = Sim.append;

    var LAYER_TEXTS = { elsewhere: "账户在别处登录 请刷新重登。", expired: "登录已过期" };
    var LOGIN_PATH = "/login";

    var incidentNodes = {}; // incident id -> its element

    // A notice over the whole page: whatever is under it cannot be reached.
    function layer(spec) {
        return append(el("div", "layer-box"), [el("p", null, spec.text || LAYER_TEXTS[spec.kind])]);
    }

    var INCIDENTS = {
        connectFail: function (spec) {
            return el("div", "connectFail", spec.text || "网络连接已断开，正在重连…");
        },
        alert: function (spec) {
            return append(el("div", "alert"), [el("div", "body", spec.text || "")]);
        },
        messageBox: function (spec) {
            var box = append(el("div", "el-message-box"), [
                append(el("div", "el-message-box__header"),
                       [append(el("div", "el-message-box__title"),
                               [el("span", null, spec.title || "提示")])]),
                el("div", "el-message-box__content", spec.text || ""),
                append(el("div", "el-message-box__btns"), [el("button", "box-ok", "确定")])
            ]);
            return append(el("div", "el-message-box__wrapper"), [box]);
        },
        advert: function (spec) {
            return append(el("div", "advert-overlay"), [append(el("div", "advert-box"), [
                el("div", "advert-text", spec.text || "新功能上线，点击了解"),
                el("div", "ICN_outerWrapper_290 ICN_type-close_290", "×")
            ])]);
        },
        elsewhere: layer,
        expired: layer,
        connecting: function (spec) {
            return el("div", "connecting", spec.text || "正在连接服务器...");
        },
        dialog: function (spec) {
            return append(el("div", "el-dialog__wrapper"), [append(el("div", "el-dialog"), [
                el("div", "el-dialog__title", spec.title || "温馨提示"),
                el("div", "el-dialog__body", spec.text || "")
            ])]);
        },
        modal: function () { return el("div", "v-modal"); },
        materialPanel: function (spec) {
            var items = el("div", "material-items");
            ["常用图片", "商品链接", "优惠券"].forEach(function (name) {
                items.appendChild(el("span", "material-item", name));
            });
            return append(el("div", "material-panel"), [
                append(el("div", "material-head"),
                       [el("span", null, spec.title || "素材库"), el("span", "material-close", "×")]),
                items
            ]);
        }
    };

    // Incidents that end on their own when the page moves on.
    function endsNow(incident) {
        var kind = incident.spec.kind;
        return kind === "connecting" && Sim.activeConversation() !== null;
    }

    Sim.renderIncidents = function () {
        var host = document.getElementById("incidents");
        Sim.state.incidents.forEach(function (incident) {
            var node = incidentNodes[incident.id];
            var show = incident.shownAt !== null && !incident.closed;
            if (show && endsNow(incident)) {
                incident.closed = true;
                Sim.save();
                show = false;
            }
            if (show && incident.spec.kind === "loggedOut") {
                incident.closed = true; // so that coming back does not leave again
                Sim.save();
                location.assign(LOGIN_PATH);
                return;
            }
            if (node && !node.isConnected && show) {
                // Something on the page removed it (the assistant's probe does so).
                incident.closed = true;
                show = false;
                Sim.record("incidentRemoved", { kind: incident.spec.kind });
            }
            if (show && !node) {
                var build = INCIDENTS[incident.spec.kind];
                if (!build)
                    return;
                node = build(incident.spec);
                node.dataset.incident = incident.id;
                incidentNodes[incident.id] = node;
                host.appendChild(node);
            } else if (!show && node) {
                if (node.parentNode)
                    node.parentNode.removeChild(node);
                delete incidentNodes[incident.id];
            }
        });
    };

    Sim.materialPanelOpen = function () {
        return Sim.state.incidents.some(function (incident) {
            return incident.spec.kind === "materialPanel" && incident.shownAt !== null &&
                   !incident.closed;
        });
    };

    Sim.resetIncidents = function () {
        Object.keys(incidentNodes).forEach(function (id) {
            var node = incidentNodes[id];
            if (node.parentNode)
                node.parentNode.removeChild(node);
        });
        incidentNodes = {};
    };
})();
