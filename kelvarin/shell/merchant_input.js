// The merchant's own typing: real key presses, typing and pasting in the reply box tell that
// the merchant is writing to the open buyer. Kelvarin's own filling of the box comes as
// script-made events and is told apart by isTrusted. Runs after page_actions.js in the
// program's own script world and adds to kelvarinActions: merchantTyping, merchantQuiet,
// boxFree and ownKeys.
(function() {
    var QUIET_MS = 10000; // the merchant typed more recently than this: hands off
    var typedAt = 0;      // when the merchant last typed or pasted in the reply box
    var typedIn = "";     // in which conversation (uid)
    var ownKeysUntil = 0; // Kelvarin's own key press (send, paste) is on its way until then
    var scripted = null;  // what the box held after the last script-made input

    function replyBox() {
        return kelvarinPage.find(PROFILE.shapes.today.roles.replyBox);
    }

    function boxText(box) {
        return kelvarinPage.boxText(box, PROFILE.shapes.today.replyBoxKind);
    }

    // The box itself, or (a contenteditable box) a node inside it.
    function isReplyBox(target) {
        var box = replyBox();
        return !!box && target instanceof Node && (target === box || box.contains(target));
    }

    // What Kelvarin's own key presses make: the send key (Enter, Ctrl+Enter), Ctrl+V and the
    // paste of a picture. A letter typed meanwhile is the merchant's.
    function isOwnKey(event) {
        if (event.type === "keydown")
            return event.key === "Enter" || event.key === "Control" ||
                   (event.ctrlKey && (event.key === "v" || event.key === "V"));
        if (event.type === "paste")
            return !(event.clipboardData && event.clipboardData.getData("text"));
        return event.inputType === "insertLineBreak" || event.inputType === "insertFromPaste";
    }

    function onInput(event) {
        if (!isReplyBox(event.target))
            return;
        if (!event.isTrusted) {
            scripted = boxText(replyBox());
            return;
        }
        if (Date.now() < ownKeysUntil && isOwnKey(event))
            return; // Kelvarin's own send key or picture paste
        typedAt = Date.now();
        typedIn = kelvarinActions.openUid();
    }
    ["input", "paste", "keydown"].forEach(function(type) {
        document.addEventListener(type, onInput, true);
    });

    // The merchant typed or pasted in the open conversation's box within the last 10 s.
    kelvarinActions.merchantTyping = function() {
        return typedAt > 0 && Date.now() - typedAt < QUIET_MS &&
               typedIn === kelvarinActions.openUid();
    };
    // Neither switching away nor touching the reply box disturbs the merchant now.
    kelvarinActions.merchantQuiet = function() {
        return !kelvarinActions.merchantTyping();
    };
    // The box may take ours: it is empty, holds ours already or what a script put there, and
    // the merchant is not typing in it.
    kelvarinActions.boxFree = function(ours) {
        var box = replyBox();
        if (!box || kelvarinActions.merchantTyping())
            return false;
        var text = boxText(box);
        return text.trim() === "" || text === ours || (scripted !== null && text === scripted);
    };
    // Kelvarin presses its send key or pastes a picture next: not the merchant's doing.
    kelvarinActions.ownKeys = function() {
        ownKeysUntil = Date.now() + 1500;
        return true;
    };
})();
