#pragma once

#include <QString>
#include <QVector>

namespace kelvarin {

// A service that speaks the OpenAI-compatible chat-completions protocol.
struct AiProvider {
    QString id;           // stable, for the settings: "deepseek", "custom", ...
    QString name;         // as the merchant sees it
    QString baseUrl;      // up to and without "/chat/completions"
    QString defaultModel; // the merchant may type another
    bool needsKey = true;
    // GET {base}/models answers with the models the key may use: the connection test then
    // costs no chat call.
    bool listsModels = true;
};

// The services a merchant can pick, and one with an address of their own ("custom", last).
const QVector<AiProvider>& aiProviders();
// The provider with id; the custom one when no provider has it.
AiProvider aiProvider(const QString& id);

} // namespace kelvarin
