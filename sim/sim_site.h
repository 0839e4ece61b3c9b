#pragma once

// The simulated merchant back office: a static site compiled into the program and served
// through the custom URL scheme "kelvarin-sim" on the host "backoffice".
//
//   /home/            back office home page (login; "login-header-logo" once logged in)
//   /chat-merchant/   chat workbench driven by a scenario of buyers and messages
//   /scenarios/<name>.json  the scenarios shipped with the site
//   /sim/config.json  run-time settings below, read by the pages

#include <QByteArray>
#include <QString>

class QWebEngineProfile;

namespace kelvarin::sim {

// Registers the URL scheme; call once before the QApplication is created.
void registerScheme();

// Serves the site in every page of profile (after registerScheme and QApplication).
void install(QWebEngineProfile* profile);

// "kelvarin-sim://backoffice": the site's origin, without a trailing slash.
QString siteOrigin();

// Auto-login of the home page: a page without a login logs itself in after delayMs
// milliseconds and reloads. Negative (the default): off, only the login button (or
// "?loggedin=1") logs in.
void setAutoLoginDelay(int delayMs);

// The scenario that a chat workbench page without "?scenario=" starts with: the JSON text
// of a scenario. Empty (the default): the shipped scenario "demo".
void setStartScenario(const QByteArray& json);

// The scenario for chat workbench pages of one profile only (a second simulated shop with
// buyers of its own); empty: the one of setStartScenario. Call after install(profile).
void setStartScenarioFor(QWebEngineProfile* profile, const QByteArray& json);

// The JSON text of a shipped scenario (sim/scenarios/<name>.json), empty when there is none.
QByteArray shippedScenario(const QString& name);

} // namespace kelvarin::sim
