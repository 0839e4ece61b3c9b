// Drawing of the workbench in the shape the scenario asks for: today's chat workbench or the
// older layout. Incidents are drawn the same way in both.
"use strict";

var Sim = window.Sim || (window.Sim = {});

(function () {
    var shown = null; // the view the page is drawn with

    function viewOfState() {
        return Sim.state.shape === "today" ? Sim.TodayView : Sim.ClassicView;
    }

    function current() {
        var wanted = viewOfState();
        if (shown !== wanted) {
            if (shown)
                shown.reset();
            Sim.ClassicView.reset();
            Sim.renameStyles();
            shown = wanted;
            if (wanted.build)
                wanted.build();
        }
        return wanted;
    }

    Sim.render = function () {
        if (!Sim.state)
            return;
        document.getElementById("agentName").textContent = Sim.state.agent;
        document.getElementById("mallName").textContent = Sim.state.shopName;
        current().render();
        Sim.renderIncidents();
    };

    Sim.renderClock = function () {
        if (!Sim.state)
            return;
        current().renderClock();
        Sim.renderIncidents();
    };

    // A new scenario: everything is drawn afresh.
    Sim.resetView = function () {
        if (shown)
            shown.reset();
        shown = null;
        Sim.resetIncidents();
    };
})();
