// Page watch: asks the program for a probe as soon as a buyer's message, a waiting buyer or a
// notice appears on the chat workbench as it is today (the older layout keeps its poll).
// PROFILE (the page profile) and the shared page helpers are defined before this script. Runs in the program's own script
// world, where the web channel to the program lives.
(function() {
    var selectors = [];
    function add(shape, role) {
        var list = PROFILE.shapes[shape].roles[role] || [];
        selectors = selectors.concat(list);
    }
    add("today", "messageRow");
    add("today", "conversationRow");
    add("today", "notices");

    function isToday() {
        return kelvarinPage.find(PROFILE.shapes.today.detect) !== null;
    }

    function interesting(node) {
        if (node.nodeType !== 1)
            return false;
        for (var i = 0; i < selectors.length; i++) {
            try {
                if (node.matches(selectors[i]) || node.querySelector(selectors[i]))
                    return true;
            } catch (err) {
                // a selector this engine does not understand is no reason to stop
            }
        }
        return false;
    }

    new QWebChannel(qt.webChannelTransport, function(channel) {
        var watch = channel.objects.pageWatch;
        var queued = false;
        var observer = new MutationObserver(function(mutations) {
            // The older layout keeps its poll; today's shape is looked up once per burst.
            if (queued || !isToday())
                return;
            for (var m = 0; m < mutations.length; m++) {
                var added = mutations[m].addedNodes;
                for (var n = 0; n < added.length; n++) {
                    if (interesting(added[n])) {
                        // One call per burst: the page adds a row in several steps.
                        queued = true;
                        setTimeout(function() {
                            queued = false;
                            watch.notify();
                        }, 20);
                        return;
                    }
                }
            }
        });
        observer.observe(document.documentElement, {childList: true, subtree: true});
    });
})();
