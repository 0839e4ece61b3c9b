// Pictures the merchant sends: pasted into the reply box (shown for confirmation first) or
// chosen through the reply footer's file input on today's workbench (sent at once).
"use strict";

var Sim = window.Sim || (window.Sim = {});

(function () {
    var el = Sim.el;

    var picture = null; // the confirmation shown: { dialog, openedFor, info, ready }

    function activeNick() {
        var conv = Sim.activeConversation();
        return conv ? conv.nick : null;
    }

    function closeDialog() {
        if (picture && picture.dialog.parentNode)
            picture.dialog.parentNode.removeChild(picture.dialog);
        picture = null;
    }

    // Size and a small thumbnail of the picture (the thumbnail survives a reload).
    function describe(file) {
        var info = { type: file.type, size: file.size, width: null, height: null, thumb: null };
        return createImageBitmap(file).then(function (bitmap) {
            info.width = bitmap.width;
            info.height = bitmap.height;
            var scale = Math.min(1, 160 / Math.max(bitmap.width, bitmap.height));
            var canvas = document.createElement("canvas");
            canvas.width = Math.max(1, Math.round(bitmap.width * scale));
            canvas.height = Math.max(1, Math.round(bitmap.height * scale));
            canvas.getContext("2d").drawImage(bitmap, 0, 0, canvas.width, canvas.height);
            info.thumb = canvas.toDataURL("image/jpeg", 0.7);
            return info;
        }).catch(function () { return info; });
    }

    // The picture goes into the conversation open once it is described.
    function send(ready, openedFor, via) {
        ready.then(function (info) {
            var conv = Sim.activeConversation();
            var fields = { openedFor: openedFor, type: info.type, size: info.size,
                           width: info.width, height: info.height, via: via };
            if (conv) {
                Sim.merchantMessage(conv, { kind: "picture", thumb: info.thumb,
                                            width: info.width, height: info.height });
            }
            Sim.record("picture", fields);
            Sim.render();
        });
    }

    function onPaste(event) {
        var items = event.clipboardData ? event.clipboardData.items : [];
        var file = null;
        for (var i = 0; i < items.length && !file; i++) {
            if (items[i].kind === "file" && items[i].type.indexOf("image/") === 0)
                file = items[i].getAsFile();
        }
        if (!file)
            return;
        event.preventDefault();
        if (!Sim.activeConversation()) {
            Sim.record("paste", { type: file.type, size: file.size, ignored: true });
            return;
        }
        closeDialog();
        var preview = el("img", "picture-preview");
        preview.src = URL.createObjectURL(file);
        var dialog = Sim.append(el("div", "picture-confirm"), [
            Sim.append(el("div", "picture-box"), [
                el("div", "picture-title", "发送图片"),
                preview,
                Sim.append(el("div", "picture-buttons"),
                           [el("span", "btn-cancel", "取消"), el("span", "btn-ok", "发送")])
            ])
        ]);
        document.getElementById("overlays").appendChild(dialog);
        picture = { dialog: dialog, openedFor: activeNick(), ready: describe(file) };
        Sim.record("paste", { type: file.type, size: file.size });
    }

    // A file chosen in "#imageUpload" is sent without a confirmation.
    function onChange(event) {
        var input = event.target;
        if (!(input instanceof HTMLInputElement) || !Sim.matches(input, "#imageUpload"))
            return;
        var file = input.files && input.files[0];
        if (file && file.type.indexOf("image/") === 0 && Sim.activeConversation())
            send(describe(file), activeNick(), "file");
        input.value = "";
    }

    Sim.Pictures = {
        confirm: function () {
            var pending = picture;
            closeDialog();
            send(pending.ready, pending.openedFor, "paste");
        },
        cancel: function () {
            closeDialog();
            Sim.record("pictureCancelled", {});
        },
        close: closeDialog,
        wire: function () {
            document.addEventListener("paste", onPaste, true);
            document.addEventListener("change", onChange, true);
        }
    };
})();
